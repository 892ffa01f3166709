import { updateSettings } from "../store/settings";
import { UpdatesCard } from "../update/UpdatesCard";
import { useApp } from "../store/store";
import { CheckboxRow, Field } from "./controls";

/** The first profile the host lists is the login shell, which new tabs open when none is chosen. */
export const AUTOMATIC_PROFILE = "Automatic (your login shell)";

export function GeneralPage() {
  const terminal = useApp((s) => s.settings.terminal);
  const connectionsEdgeTab = useApp((s) => s.settings.connections.edgeTab);
  const aiEdgeTab = useApp((s) => s.settings.ai.edgeTab);
  const profiles = useApp((s) => s.profiles);
  return (
    <>
      <Field label="New tabs open">
        <select
          className="field"
          data-testid="settings-default-profile"
          value={terminal.defaultProfile}
          onChange={(event) => updateSettings((d) => void (d.terminal.defaultProfile = event.target.value))}
        >
          <option value="">{AUTOMATIC_PROFILE}</option>
          {profiles.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
      </Field>
      <CheckboxRow
        label="Ask before closing a busy terminal, or a window with several terminals"
        checked={terminal.confirmClose}
        onChange={(on) => updateSettings((d) => void (d.terminal.confirmClose = on))}
      />
      <CheckboxRow
        label="Reopen the tabs and their folders at the next start"
        checked={terminal.restoreSession}
        onChange={(on) => updateSettings((d) => void (d.terminal.restoreSession = on))}
      />
      <CheckboxRow
        label="Show the Connections tab on the left edge"
        checked={connectionsEdgeTab}
        onChange={(on) => updateSettings((d) => void (d.connections.edgeTab = on))}
      />
      <CheckboxRow
        label="Show the AI tab on the right edge"
        checked={aiEdgeTab}
        onChange={(on) => updateSettings((d) => void (d.ai.edgeTab = on))}
      />
      <UpdatesCard />
    </>
  );
}
