import { Monitor, Moon, Sun } from "lucide-react";
import { useEffect, useState } from "react";
import { desktopPlatform, fontsMonospace, type Translucency } from "../bridge";
import { platformTexts } from "../core/platform";
import { updateSettings } from "../store/settings";
import { setState, useApp } from "../store/store";
import { HEBREW_FACE_NAME, SwatchStrip } from "../themes/ThemeDialog";
import { resolveTheme } from "../themes/table";
import { Field, NumberField, Segmented } from "./controls";

export const OPACITY_HINT = "Below 100% the desktop shows through the terminal.";
/** Why the opacity has no effect, by the reason the window cannot be translucent. */
export const OPACITY_UNAVAILABLE: Record<Exclude<Translucency, "available">, string> = {
  "no-gpu": "Translucency isn't available without GPU drawing: the window is opaque.",
  "no-compositor": "Translucency needs a compositing window manager: the window is opaque.",
};
// What the program carries: JetBrains Mono with Font Awesome's icon glyphs, and a Hebrew face.
export const FONT_PLACEHOLDER = "JetBrains Mono (built in, with icon glyphs)";
export const FONT_HINT = `The built-in font or an installed monospace one. Hebrew always uses ${HEBREW_FACE_NAME}.`;
/** The longest list the font choice shows: the names come from the system's fonts. */
export const MAX_FONT_CHOICES = 500;

let installedFonts: Promise<string[]> | null = null;

/** The installed monospace families, asked for once per page. */
function loadInstalledFonts(): Promise<string[]> {
  installedFonts ??= fontsMonospace().then(
    (names) => (Array.isArray(names) ? names.filter((n): n is string => typeof n === "string" && n.trim() !== "").slice(0, MAX_FONT_CHOICES) : []),
    () => {
      installedFonts = null;
      return [];
    },
  );
  return installedFonts;
}

/** Forgets the asked-for list (tests). */
export function resetInstalledFonts(): void {
  installedFonts = null;
}

/** The font choice: the built-in face first, then the installed families; the saved one stays offered. */
export function fontChoices(installed: readonly string[], current: string): { value: string; text: string }[] {
  const choices = [{ value: "", text: FONT_PLACEHOLDER }];
  const names = [...installed];
  const saved = current.trim();
  if (saved !== "" && !names.includes(saved)) names.unshift(saved);
  for (const name of names) choices.push({ value: name, text: name });
  return choices;
}

function FontSelect({ family }: { family: string }) {
  const [installed, setInstalled] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    void loadInstalledFonts().then((names) => live && setInstalled(names));
    return () => {
      live = false;
    };
  }, []);
  return (
    <select
      className="field"
      data-testid="settings-font-family"
      aria-label="Font"
      value={family.trim()}
      onChange={(event) => updateSettings((d) => void (d.font.family = event.target.value))}
    >
      {fontChoices(installed, family).map((choice) => (
        <option key={choice.value} value={choice.value}>
          {choice.text}
        </option>
      ))}
    </select>
  );
}

function ThemeColumn({ heading, name }: { heading: string; name: string }) {
  return (
    <div className="settings-theme-column">
      <div className="settings-field-label">{heading}</div>
      <div className="settings-theme-sample">
        <SwatchStrip theme={resolveTheme(name)} />
        <span>{name}</span>
      </div>
    </div>
  );
}

export function AppearancePage() {
  const appearance = useApp((s) => s.settings.appearance);
  const font = useApp((s) => s.settings.font);
  const translucency = useApp((s) => s.translucency);
  const percent = Math.round(appearance.opacity * 100);
  const unavailable = translucency === "available" ? null : OPACITY_UNAVAILABLE[translucency];
  return (
    <>
      <Field label="Mode">
        <Segmented
          label="Mode"
          value={appearance.mode}
          options={[
            { value: "system", text: platformTexts(desktopPlatform()).matchSystem, icon: <Monitor size={14} aria-hidden="true" /> },
            { value: "light", text: "Light", icon: <Sun size={14} aria-hidden="true" /> },
            { value: "dark", text: "Dark", icon: <Moon size={14} aria-hidden="true" /> },
          ]}
          onChange={(mode) => updateSettings((d) => void (d.appearance.mode = mode))}
        />
      </Field>
      <section className="settings-card">
        <div className="settings-card-heading">
          <span>Themes</span>
          <button type="button" className="button" data-testid="settings-choose-theme" onClick={() => setState({ modal: { kind: "themes" } })}>
            Choose…
          </button>
        </div>
        <div className="settings-theme-columns">
          <ThemeColumn heading="Light mode" name={appearance.lightTheme} />
          <ThemeColumn heading="Dark mode" name={appearance.darkTheme} />
        </div>
      </section>
      <Field label={`Background opacity: ${percent}%`} hint={unavailable ?? OPACITY_HINT}>
        <input
          type="range"
          className="settings-slider"
          aria-label="Background opacity"
          data-testid="settings-opacity"
          disabled={unavailable !== null}
          min={50}
          max={100}
          value={percent}
          onChange={(event) => updateSettings((d) => void (d.appearance.opacity = Number(event.target.value) / 100))}
        />
      </Field>
      <Field label="Font" hint={FONT_HINT}>
        <FontSelect family={font.family} />
      </Field>
      <div className="settings-row">
        <Field label="Size">
          <NumberField label="Size" testId="settings-font-size" value={font.size} max={40} onChange={(size) => updateSettings((d) => void (d.font.size = size))} />
        </Field>
        <Field label="Line height">
          <NumberField
            label="Line height"
            testId="settings-line-height"
            value={font.lineHeight}
            max={2}
            onChange={(height) => updateSettings((d) => void (d.font.lineHeight = height))}
          />
        </Field>
      </div>
    </>
  );
}
