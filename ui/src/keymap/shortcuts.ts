// The fixed action table behind every shortcut, key hint and the palette's commands.

export interface KeyChord {
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  /** Physical key codes (KeyboardEvent.code); any of them matches. */
  codes: string[];
}

export interface ActionEntry {
  action: string;
  keys: string;
  label: string;
  chord: KeyChord;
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

const ROWS: ReadonlyArray<readonly [action: string, keys: string, label: string]> = [
  ["newTab", "Ctrl+Shift+T", "New tab"],
  ["newWindow", "Ctrl+Shift+N", "New window"],
  ["closePane", "Ctrl+Shift+W", "Close pane"],
  ["duplicateTab", "Ctrl+Shift+D", "Duplicate tab"],
  ["nextTab", "Ctrl+Tab", "Next tab"],
  ["prevTab", "Ctrl+Shift+Tab", "Previous tab"],
  ["splitRight", "Alt+Shift+=", "Split right"],
  ["splitDown", "Alt+Shift+-", "Split down"],
  ["focusLeft", "Alt+Left", "Focus pane on the left"],
  ["focusRight", "Alt+Right", "Focus pane on the right"],
  ["focusUp", "Alt+Up", "Focus pane above"],
  ["focusDown", "Alt+Down", "Focus pane below"],
  ["palette", "Ctrl+Shift+P", "Command palette"],
  ["find", "Ctrl+Shift+F", "Find"],
  ["copy", "Ctrl+Shift+C", "Copy"],
  ["zoomIn", "Ctrl+=", "Bigger text"],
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

/** Every action in table order; the order decides which entry wins and how lists are ordered. */
export const ACTIONS: readonly ActionEntry[] = ROWS.map(([action, keys, label]) => ({
  action,
  keys,
  label,
  chord: parseChord(keys),
}));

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
export function matchShortcut(event: KeyEventLike): string | null {
  if (event.type !== "keydown") return null;
  if (event.metaKey || altGraphDown(event)) return null;
  for (const entry of ACTIONS) {
    if (chordMatches(entry.chord, event)) return entry.action;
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

/** Display form used inside key caps: "Ctrl+Shift+T" → "Ctrl + Shift + T". */
export function formatKeys(keys: string | undefined | null): string {
  return keys ? keys.replaceAll("+", " + ") : "";
}

/** "Label (keys)" as used in button titles. */
export function withShortcut(label: string, action: string): string {
  const keys = shortcutKeys(action);
  return keys ? `${label} (${keys})` : label;
}
