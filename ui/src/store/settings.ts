// Loading, changing, saving and taking over the shared settings document.

import { errorText, listen, settingsLoad, settingsSave, windowLabel } from "../bridge";
import { normalizeSettings, serializeSettings, type SettingsDocument } from "../core/settings";
import type { SettingsChangedPayload } from "../core/types";
import { getState, setState } from "./store";
import { notify } from "./toasts";

export const SAVE_DELAY_MS = 250;

let lastText = "";
let saveTimer: ReturnType<typeof setTimeout> | null = null;

/** The text last loaded from, saved to or received from the host. */
export function lastSettingsText(): string {
  return lastText;
}

/** Told once, by the window whose load found the unreadable file (the host moved it away). */
export function keptAsideNotice(path: string): string {
  return `Your settings file couldn't be read, so the defaults are in use. The old file was kept as ${path}`;
}

// A byte-order mark is not JSON white space, but editors put one in front of UTF-8 files.
function parseSettingsText(text: string): unknown {
  return JSON.parse(text.startsWith("\uFEFF") ? text.slice(1) : text);
}

export async function loadSettings(): Promise<void> {
  let settings: SettingsDocument;
  try {
    const result = await settingsLoad();
    if (result !== null && typeof result === "object") {
      lastText = "";
      settings = normalizeSettings({});
      notify(keptAsideNotice(result.keptAside), "error");
    } else {
      lastText = result ?? "";
      settings = normalizeSettings(lastText !== "" ? parseSettingsText(lastText) : {});
    }
  } catch {
    settings = normalizeSettings({});
  }
  setState({ settings });
}

/** The one way the UI changes a setting: `change` edits a copy in place. */
export function updateSettings(change: (draft: SettingsDocument) => void): void {
  const draft = structuredClone(getState().settings);
  change(draft);
  const settings = normalizeSettings(draft);
  setState({ settings });
  if (saveTimer !== null) clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    saveTimer = null;
    const text = serializeSettings(settings);
    if (text === lastText) return;
    lastText = text;
    settingsSave(text).catch((error) => notify(`Couldn't save settings: ${errorText(error)}`, "error"));
  }, SAVE_DELAY_MS);
}

/** Takes over a document saved by another window; invalid JSON is ignored. */
export function applySettingsText(text: string): void {
  lastText = text;
  let parsed: unknown;
  try {
    parsed = parseSettingsText(text);
  } catch {
    return;
  }
  setState({ settings: normalizeSettings(parsed) });
}

/** Follows saves of other windows; this window's own saves come back too and are ignored. */
export function subscribeSettingsChanges(): () => void {
  return listen<SettingsChangedPayload>("settings-changed", (payload) => {
    if (!payload || payload.from === windowLabel()) return;
    applySettingsText(payload.json);
  });
}

/** Test hook. */
export function resetSettingsModule(): void {
  if (saveTimer !== null) clearTimeout(saveTimer);
  saveTimer = null;
  lastText = "";
}
