// Keeps this window's tabs, panes and folders with the host for the next start, a moment after
// they change, and asks for them once at start-up.

import { sessionRestore, sessionSave } from "../bridge";
import { readLayout, type SavedLayout } from "../core/sessionLayout";
import { getState, store } from "../store/store";
import { currentLayout, sessions, windowClosing } from "./workspace";

/** How long the layout must rest before it is sent. */
export const SESSION_SAVE_DELAY_MS = 1000;
/** How often the host is asked where shells that never report their folder are now. */
export const FOLDER_CHECK_MS = 5000;

/** Asks for the layout this window was opened with; call once, as early as possible. */
export function askSavedLayout(): Promise<unknown> {
  return sessionRestore().catch(() => null);
}

/** What was asked for, when the settings let the last session come back and it is usable. */
export async function savedLayout(asked: Promise<unknown>): Promise<SavedLayout | null> {
  const layout = await asked;
  return getState().settings.terminal.restoreSession ? readLayout(layout) : null;
}

/** Starts keeping the layout; returns the function that stops it. */
export function keepSession(): () => void {
  let last: string | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const save = () => {
    timer = null;
    // A closing window takes its sessions down first: what is left then is not the session.
    if (windowClosing()) return;
    const layout = getState().settings.terminal.restoreSession ? currentLayout() : null;
    const text = JSON.stringify(layout);
    if (text === last) return;
    last = text;
    sessionSave(layout).catch(() => {
      last = null; // try again with the next change
    });
  };
  const saveSoon = () => {
    if (timer === null) timer = setTimeout(save, SESSION_SAVE_DELAY_MS);
  };
  const unsubscribe = store.subscribe((state, prev) => {
    const changed =
      state.tabs !== prev.tabs ||
      state.activeTab !== prev.activeTab ||
      state.meta !== prev.meta ||
      state.settings.terminal.restoreSession !== prev.settings.terminal.restoreSession;
    if (changed) saveSoon();
  });
  const folders = setInterval(() => {
    if (!getState().settings.terminal.restoreSession) return;
    void Promise.all([...sessions().values()].map((s) => s.refreshFolder())).then((changed) => {
      if (changed.some(Boolean)) saveSoon();
    });
  }, FOLDER_CHECK_MS);
  save();
  return () => {
    unsubscribe();
    clearInterval(folders);
    if (timer !== null) clearTimeout(timer);
  };
}
