// The fixed action table behind every shortcut, key hint and the palette's commands.
import { desktopPlatform } from "../bridge/host";
import type { DesktopPlatform } from "../core/platform";

export interface KeyChord {
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  /** Physical key codes (KeyboardEvent.code); any of them matches. */
  codes: string[];
}

export interface ActionEntry {
  action: string;
  /** The main keys, as hints and menus show them. */
  keys: string;
  /** Every key that runs the action, the main one first. */
  allKeys: readonly string[];
  label: string;
  chords: readonly KeyChord[];
}

/** The key-event fields matching looks at. */
export interface KeyEventLike {
  type: string;
  key: string;
  code: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  getModifierState?: (key: string) => boolean;
}

const NAMED_KEY_CODES: Record<string, string[]> = {
  "=": ["Equal", "NumpadAdd"],
  "+": ["Equal", "NumpadAdd"],
  "-": ["Minus", "NumpadSubtract"],
  ",": ["Comma"],
  Tab: ["Tab"],
  Left: ["ArrowLeft"],
  Right: ["ArrowRight"],
  Up: ["ArrowUp"],
  Down: ["ArrowDown"],
  F11: ["F11"],
};

/** Physical codes for one key name of the table. */
export function keyNameCodes(name: string): string[] {
  const named = NAMED_KEY_CODES[name];
  if (named) return [...named];
  if (/^[A-Z]$/.test(name)) return [`Key${name}`];
  if (/^[0-9]$/.test(name)) return [`Digit${name}`, `Numpad${name}`];
  return [name];
}

export function parseChord(keys: string): KeyChord {
  const pieces = keys.split("+").filter((piece) => piece !== "");
  const keyName = keys.endsWith("+") ? "+" : (pieces[pieces.length - 1] ?? "");
  return {
    ctrl: pieces.includes("Ctrl"),
    shift: pieces.includes("Shift"),
    alt: pieces.includes("Alt"),
    codes: keyNameCodes(keyName),
  };
}

/** The chords of one key text; "+" is typed with Shift on some layouts and without on the keypad, so it takes both. */
export function parseChords(keys: string): KeyChord[] {
  const chord = parseChord(keys);
  return keys.endsWith("++") && !chord.shift ? [chord, { ...chord, shift: true }] : [chord];
}

type Row = readonly [action: string, keys: string | readonly string[], label: string];

/** Keys that differ between the desktops: Linux terminals switch tabs with Ctrl+PgUp/PgDn and paste with Ctrl+Shift+V. */
const PLATFORM_ROWS: Record<DesktopPlatform, Readonly<Record<string, Row>>> = {
  windows: {
    nextTab: ["nextTab", "Ctrl+Tab", "Next tab"],
    prevTab: ["prevTab", "Ctrl+Shift+Tab", "Previous tab"],
    zoomIn: ["zoomIn", "Ctrl+=", "Bigger text"],
  },
  linux: {
    nextTab: ["nextTab", ["Ctrl+PageDown", "Ctrl+Tab"], "Next tab"],
    prevTab: ["prevTab", ["Ctrl+PageUp", "Ctrl+Shift+Tab"], "Previous tab"],
    paste: ["paste", "Ctrl+Shift+V", "Paste"],
    zoomIn: ["zoomIn", "Ctrl++", "Bigger text"],
  },
};

const ROWS: ReadonlyArray<Row | string> = [
  ["newTab", "Ctrl+Shift+T", "New tab"],
  ["newWindow", "Ctrl+Shift+N", "New window"],
  ["closePane", "Ctrl+Shift+W", "Close pane"],
  ["duplicateTab", "Ctrl+Shift+D", "Duplicate tab"],
  "nextTab",
  "prevTab",
  ["splitRight", "Alt+Shift+=", "Split right"],
  ["splitDown", "Alt+Shift+-", "Split down"],
  ["focusLeft", "Alt+Left", "Focus pane on the left"],
  ["focusRight", "Alt+Right", "Focus pane on the right"],
  ["focusUp", "Alt+Up", "Focus pane above"],
  ["focusDown", "Alt+Down", "Focus pane below"],
  ["palette", "Ctrl+Shift+P", "Command palette"],
  ["find", "Ctrl+Shift+F", "Find"],
  ["copy", "Ctrl+Shift+C", "Copy"],
  "paste",
  "zoomIn",
  ["zoomOut", "Ctrl+-", "Smaller text"],
  ["zoomReset", "Ctrl+0", "Reset text size"],
  ["toggleAI", "Ctrl+Shift+I", "Ask AI"],
  ["explainSelection", "Ctrl+Shift+E", "Explain selection with AI"],
  ["toggleConnections", "Ctrl+Shift+K", "Connections"],
  ["reconnect", "Ctrl+Shift+R", "Reconnect / restart"],
  ["settings", "Ctrl+,", "Settings"],
  ["themes", "Ctrl+Shift+M", "Choose theme"],
  ["fullscreen", "F11", "Full screen"],
  ...Array.from({ length: 8 }, (_, i) => [`tab${i + 1}`, `Ctrl+Alt+${i + 1}`, `Go to tab ${i + 1}`] as const),
  ["lastTab", "Ctrl+Alt+9", "Go to the last tab"],
];

/**
 * Every action of a desktop in table order; the order decides which entry wins and how lists are
 * ordered. A row named only by its action is in that desktop's own rows, or left out.
 */
export function actionTable(platform: DesktopPlatform): ActionEntry[] {
  const entries: ActionEntry[] = [];
  for (const row of ROWS) {
    const found = typeof row === "string" ? PLATFORM_ROWS[platform][row] : row;
    if (!found) continue;
    const [action, keys, label] = found;
    const allKeys = typeof keys === "string" ? [keys] : [...keys];
    entries.push({ action, keys: allKeys[0], allKeys, label, chords: allKeys.flatMap(parseChords) });
  }
  return entries;
}

/** The table of the desktop this window runs on. */
export const ACTIONS: readonly ActionEntry[] = actionTable(desktopPlatform());

const byAction = new Map(ACTIONS.map((entry) => [entry.action, entry]));

function altGraphDown(event: KeyEventLike): boolean {
  return typeof event.getModifierState === "function" && event.getModifierState("AltGraph");
}

/** Whether a chord matches a key event's modifiers and physical key. */
export function chordMatches(chord: KeyChord, event: KeyEventLike): boolean {
  return (
    chord.ctrl === event.ctrlKey &&
    chord.shift === event.shiftKey &&
    chord.alt === event.altKey &&
    chord.codes.includes(event.code)
  );
}

/** The action of the first table entry matching a key-down event, or null. */
export function matchShortcut(event: KeyEventLike, actions: readonly ActionEntry[] = ACTIONS): string | null {
  if (event.type !== "keydown") return null;
  if (event.metaKey || altGraphDown(event)) return null;
  for (const entry of actions) {
    if (entry.chords.some((chord) => chordMatches(chord, event))) return entry.action;
  }
  return null;
}

export function actionEntry(action: string): ActionEntry | undefined {
  return byAction.get(action);
}

/** The key text of an action (for tooltips and menus), or undefined for an unknown action. */
export function shortcutKeys(action: string): string | undefined {
  return byAction.get(action)?.keys;
}

/** Display form used inside key caps: "Ctrl+Shift+T" → "Ctrl + Shift + T", "Ctrl++" → "Ctrl + +". */
export function formatKeys(keys: string | undefined | null): string {
  return keys ? keys.replace(/\+(?=.)/g, " + ") : "";
}

/** "Label (keys)" as used in button titles. */
export function withShortcut(label: string, action: string): string {
  const keys = shortcutKeys(action);
  return keys ? `${label} (${keys})` : label;
}
