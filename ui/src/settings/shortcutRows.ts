// The rows of the read-only shortcuts list, from the action table.
import { ACTIONS } from "../keymap/shortcuts";

export interface ShortcutRow {
  label: string;
  keys: string;
}

/** Keys the terminal itself understands; the table does not hold them. */
const TERMINAL_ROWS: readonly ShortcutRow[] = [
  { label: "Copy (with a selection) / paste", keys: "Ctrl+C / Ctrl+V" },
  { label: "Open a link", keys: "Ctrl+Click" },
];

/** Every table entry in order, the eight tab jumps folded into one row, then the terminal's keys. */
export function shortcutRows(): ShortcutRow[] {
  const rows: ShortcutRow[] = [];
  for (const entry of ACTIONS) {
    if (/^tab[2-8]$/.test(entry.action)) continue;
    if (entry.action === "tab1") rows.push({ label: "Go to tab 1–8", keys: "Ctrl+Alt+1…8" });
    else rows.push({ label: entry.label, keys: entry.keys });
  }
  return [...rows, ...TERMINAL_ROWS];
}
