// The settings document every window shares, its defaults and its normalisation.

export interface SettingsDocument {
  version: number;
  appearance: { mode: string; lightTheme: string; darkTheme: string; opacity: number };
  font: { family: string; size: number; lineHeight: number; ligatures: boolean };
  terminal: {
    defaultProfile: string;
    cursorStyle: string;
    cursorBlink: boolean;
    scrollback: number;
    copyOnSelect: boolean;
    rightClick: string;
    confirmClose: boolean;
    /** The window's tabs, panes and folders come back at the next start. */
    restoreSession: boolean;
  };
  ai: {
    enabled: boolean;
    provider: string;
    baseURL: string;
    model: string;
    includeTerminalOutput: boolean;
    edgeTab: boolean;
  };
  connections: { keepAlive: boolean; edgeTab: boolean };
  updates: { mode: string };
  panels: { ai: boolean; connections: boolean; aiWidth: number; connectionsWidth: number };
}

/** Endpoint of the built-in AI provider: empty asks the host for the address built into the program. */
export const QUORIX_BASE_URL = "";

export const defaultSettings: SettingsDocument = Object.freeze({
  version: 1,
  appearance: { mode: "system", lightTheme: "Catppuccin Latte", darkTheme: "Catppuccin Mocha", opacity: 0.94 },
  font: { family: "", size: 14, lineHeight: 1.15, ligatures: false },
  terminal: {
    defaultProfile: "",
    cursorStyle: "bar",
    cursorBlink: true,
    scrollback: 10000,
    copyOnSelect: false,
    rightClick: "menu",
    confirmClose: true,
    restoreSession: true,
  },
  ai: {
    enabled: true,
    provider: "quorix",
    baseURL: QUORIX_BASE_URL,
    model: "",
    includeTerminalOutput: true,
    edgeTab: true,
  },
  connections: { keepAlive: true, edgeTab: true },
  updates: { mode: "check" },
  panels: { ai: false, connections: false, aiWidth: 400, connectionsWidth: 290 },
});

type Plain = Record<string, unknown>;

function isPlainObject(value: unknown): value is Plain {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function mergeOver(defaults: Plain, value: unknown): Plain {
  const source = isPlainObject(value) ? value : {};
  const result: Plain = {};
  for (const key of Object.keys(defaults)) {
    const def = defaults[key];
    if (isPlainObject(def)) {
      result[key] = mergeOver(def, source[key]);
    } else if (Object.prototype.hasOwnProperty.call(source, key) && typeof source[key] === typeof def) {
      result[key] = source[key];
    } else {
      result[key] = def;
    }
  }
  return result;
}

/** Clamps to lo..hi; a value that is not finite gives the lower bound. */
export function clamp(value: number, lo: number, hi: number): number {
  if (!Number.isFinite(value)) return lo;
  return Math.min(hi, Math.max(lo, value));
}

const UPDATE_MODES = ["check", "download", "off"];

/** Any JSON value → a valid settings document (fresh objects, never shared with the defaults). */
export function normalizeSettings(value: unknown): SettingsDocument {
  const doc = mergeOver(defaultSettings as unknown as Plain, value) as unknown as SettingsDocument;
  doc.font.size = clamp(doc.font.size, 8, 40);
  doc.font.lineHeight = clamp(doc.font.lineHeight, 0.8, 2);
  doc.appearance.opacity = clamp(doc.appearance.opacity, 0.5, 1);
  doc.terminal.scrollback = clamp(Math.round(doc.terminal.scrollback), 0, 200000);
  doc.panels.aiWidth = clamp(doc.panels.aiWidth, 300, 900);
  doc.panels.connectionsWidth = clamp(doc.panels.connectionsWidth, 220, 600);
  if (!UPDATE_MODES.includes(doc.updates.mode)) doc.updates.mode = "check";
  return doc;
}

/** The text a document is saved as. */
export function serializeSettings(doc: SettingsDocument): string {
  return JSON.stringify(doc, null, 2);
}
