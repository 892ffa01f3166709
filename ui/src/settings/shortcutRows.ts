// The rows of the read-only shortcuts list, from the action table.
import { desktopPlatform } from "../bridge/host";
import type { DesktopPlatform } from "../core/platform";
import { actionTable } from "../keymap/shortcuts";

export interface ShortcutRow {
  label: string;
  keys: string;
}

/** Keys the terminal itself understands; the table does not hold them. */
const TERMINAL_ROWS: Record<DesktopPlatform, readonly ShortcutRow[]> = {
  windows: [
    { label: "Copy (with a selection) / paste", keys: "Ctrl+C / Ctrl+V" },
    { label: "Open a link", keys: "Ctrl+Click" },
  ],
  linux: [
    { label: "Copy (with a selection)", keys: "Ctrl+C" },
    { label: "Open a link", keys: "Ctrl+Click" },
  ],
};

/** Every table entry of the desktop in order, the eight tab jumps folded into one row, then the terminal's keys. */
export function shortcutRows(platform: DesktopPlatform = desktopPlatform()): ShortcutRow[] {
  const rows: ShortcutRow[] = [];
  for (const entry of actionTable(platform)) {
    if (/^tab[2-8]$/.test(entry.action)) continue;
    if (entry.action === "tab1") rows.push({ label: "Go to tab 1–8", keys: "Ctrl+Alt+1…8" });
    else rows.push({ label: entry.label, keys: entry.allKeys.join(" / ") });
  }
  return [...rows, ...TERMINAL_ROWS[platform]];
}
