import { desktopPlatform } from "../bridge";
import { platformTexts } from "../core/platform";
import { updateSettings } from "../store/settings";
import { useApp } from "../store/store";
import { CheckboxRow, Field, NumberField, Segmented } from "./controls";

export function TerminalPage() {
  const terminal = useApp((s) => s.settings.terminal);
  return (
    <>
      <Field label="Cursor">
        <Segmented
          label="Cursor"
          value={terminal.cursorStyle}
          options={[
            { value: "bar", text: "Bar" },
            { value: "block", text: "Block" },
            { value: "underline", text: "Underline" },
          ]}
          onChange={(style) => updateSettings((d) => void (d.terminal.cursorStyle = style))}
        />
      </Field>
      <CheckboxRow
        label="Blinking cursor"
        checked={terminal.cursorBlink}
        onChange={(on) => updateSettings((d) => void (d.terminal.cursorBlink = on))}
      />
      <CheckboxRow
        label="Copy on select"
        hint={platformTexts(desktopPlatform()).copyOnSelectHint}
        checked={terminal.copyOnSelect}
        onChange={(on) => updateSettings((d) => void (d.terminal.copyOnSelect = on))}
      />
      <Field label="Right-click">
        <Segmented
          label="Right-click"
          value={terminal.rightClick}
          options={[
            { value: "menu", text: "Menu" },
            { value: "paste", text: "Copy or paste (classic console)" },
          ]}
          onChange={(click) => updateSettings((d) => void (d.terminal.rightClick = click))}
        />
      </Field>
      <Field label="Scrollback lines">
        <NumberField
          label="Scrollback lines"
          testId="settings-scrollback"
          value={terminal.scrollback}
          max={200000}
          onChange={(lines) => updateSettings((d) => void (d.terminal.scrollback = lines))}
        />
      </Field>
    </>
  );
}
