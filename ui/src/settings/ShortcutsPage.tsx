import { KeyCaps } from "../keymap/KeyCaps";
import { shortcutRows } from "./shortcutRows";

const ROWS = shortcutRows();

/** The keys of the window, to read; nothing here can be changed. */
export function ShortcutsPage() {
  return (
    <div className="settings-shortcuts" role="table" aria-label="Shortcuts">
      {ROWS.map((row) => (
        <div key={row.label} className="settings-shortcut" role="row" data-testid="settings-shortcut">
          <span role="cell">{row.label}</span>
          <span role="cell">
            <KeyCaps keys={row.keys} />
          </span>
        </div>
      ))}
    </div>
  );
}
