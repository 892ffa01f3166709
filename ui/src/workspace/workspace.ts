// The window's tabs, pane trees and terminal sessions, and every operation on them.

import {
  confirm,
  currentWindow,
  desktopPlatform,
  errorText,
  newWindow,
  ptyForeground,
  readClipboard,
  writeClipboard,
} from "../bridge";
import {
  leaf,
  containsSession,
  moveInList,
  paneSessions,
  pickDirectional,
  removeSession,
  setRatio,
  splitLeaf,
  type FocusDir,
  type PaneNode,
  type SplitDir,
  type Tab,
} from "../core/paneTree";
import { platformTexts } from "../core/platform";
import { buildTree, captureLayout, type SavedLayout } from "../core/sessionLayout";
import type { Connection, ShellProfile } from "../core/types";
import { updateSettings } from "../store/settings";
import { getState, setState, type Modal } from "../store/store";
import { notify, notifyOnce } from "../store/toasts";
import { trackCommands } from "../terminal/commandTracker";
import { TerminalSession } from "../terminal/TerminalSession";
import type { SessionSource } from "../terminal/types";
import { currentSessionEnv } from "./environment";
import { tabTitle } from "./tabTitle";

const registry = new Map<string, TerminalSession>();
let nextTab = 0;
let nextSplit = 0;
let closing = false;

export const NO_SHELL = `No shell was found on ${platformTexts(desktopPlatform()).thisDevice}.`;

export function sessions(): Map<string, TerminalSession> {
  return registry;
}

export function session(id: string): TerminalSession | undefined {
  return registry.get(id);
}

function afterFrames(frames: number, fn: () => void): void {
  if (typeof requestAnimationFrame !== "function") {
    setTimeout(fn, 0);
    return;
  }
  const step = (left: number) => {
    if (left === 0) fn();
    else requestAnimationFrame(() => step(left - 1));
  };
  step(frames);
}

function updateTab(tabId: string, change: (tab: Tab) => Tab): void {
  setState((s) => ({ tabs: s.tabs.map((t) => (t.id === tabId ? change(t) : t)) }));
}

function activeTabRecord(): Tab | undefined {
  const s = getState();
  return s.tabs.find((t) => t.id === s.activeTab);
}

// ---- sessions ----------------------------------------------------------

export function createSession(source: SessionSource, cwd?: string): TerminalSession {
  const s = new TerminalSession(source, currentSessionEnv(), cwd);
  registry.set(s.id, s);
  setState((st) => ({ meta: { ...st.meta, [s.id]: { ...s.meta } } }));
  // The subscriptions end with the session's dispose().
  s.onChange((meta) => {
    if (!registry.has(s.id)) return;
    setState((st) => ({ meta: { ...st.meta, [s.id]: meta } }));
    refreshWindowTitle();
  });
  s.onClose(() => closePane(s.id));
  trackCommands(s.term, (program) => setProgram(s.id, program));
  // Each keystroke refused behind a stuck paste would say the same: one note while it shows.
  s.onNotice((text) => notifyOnce(text, "error"));
  s.onContextMenu((event) => {
    focusPane(s.id);
    setState({ contextMenu: { x: event.clientX, y: event.clientY, session: s.id } });
  });
  return s;
}

/** Records the program a pane runs (null: back at the prompt); the tab and window titles follow. */
function setProgram(id: string, program: string | null): void {
  if (!registry.has(id)) return;
  const { programs } = getState();
  if ((programs[id] ?? null) === program) return;
  const next = { ...programs };
  if (program === null) delete next[id];
  else next[id] = program;
  setState({ programs: next });
  refreshWindowTitle();
}

/** The title shown for a pane: its running program, else its own title. */
export function paneTitle(id: string): string | undefined {
  const { meta, programs } = getState();
  const s = registry.get(id);
  const shell = s?.source.kind === "profile" ? s.source.profile.command : undefined;
  const title = meta[id]?.title;
  if (!title && !programs[id]) return undefined;
  return tabTitle(title, programs[id], shell);
}

export function disposeSession(id: string): void {
  const s = registry.get(id);
  if (!s) return;
  s.dispose();
  registry.delete(id);
  setState((st) => {
    if (!(id in st.meta) && !(id in st.programs)) return {};
    const meta = { ...st.meta };
    const programs = { ...st.programs };
    delete meta[id];
    delete programs[id];
    return { meta, programs };
  });
}

export function focusedSession(): TerminalSession | undefined {
  const tab = activeTabRecord();
  return tab ? registry.get(tab.focused) : undefined;
}

export function defaultProfile(): ShellProfile | undefined {
  const { profiles, settings } = getState();
  const wanted = settings.terminal.defaultProfile;
  return (
    profiles.find((p) => p.id === wanted) ??
    profiles.find((p) => p.id === "pwsh") ??
    profiles.find((p) => p.id === "powershell") ??
    profiles[0]
  );
}

export interface CloneSpec {
  source: SessionSource;
  cwd?: string;
}

export function cloneSpec(s: TerminalSession | undefined): CloneSpec | undefined {
  if (!s) return undefined;
  if (s.source.kind === "ssh") return { source: s.source };
  return { source: s.source, cwd: s.startDirectory };
}

export function sshSource(connection: Connection): SessionSource {
  const host = connection.host ?? "";
  const target = connection.user ? `${connection.user}@${host}` : host;
  const name = (connection.name ?? "").trim() || target;
  return { kind: "ssh", connectionId: connection.id, name, target };
}

// ---- tabs and panes -------------------------------------------------------

export function addTab(s: TerminalSession, afterActive = false): void {
  const tab: Tab = { id: `tab${++nextTab}`, root: leaf(s.id), focused: s.id };
  setState((st) => {
    const tabs = [...st.tabs];
    const index = afterActive && st.activeTab !== null ? tabs.findIndex((t) => t.id === st.activeTab) : -1;
    if (index >= 0) tabs.splice(index + 1, 0, tab);
    else tabs.push(tab);
    return { tabs, activeTab: tab.id, findOpen: false };
  });
  focusTerminal(s.id);
  refreshWindowTitle();
}

export function addSplit(s: TerminalSession, dir: SplitDir): void {
  const tab = activeTabRecord();
  if (!tab) {
    addTab(s);
    return;
  }
  const splitId = `split${++nextSplit}`;
  updateTab(tab.id, (t) => ({ ...t, root: splitLeaf(t.root, t.focused, s.id, dir, splitId), focused: s.id }));
  focusTerminal(s.id);
  refreshWindowTitle();
}

/**
 * The folder a new shell of `profile` starts in: the focused pane's, when that pane is a local
 * shell that knows it and sees the same files (a WSL distribution sees only its own); else
 * undefined, the home folder. An SSH session's folder is on the other computer.
 */
export function focusedLocalFolder(profile: ShellProfile): string | undefined {
  const s = focusedSession();
  if (!s || s.source.kind !== "profile") return undefined;
  const from = s.source.profile;
  if ((from.kind === "wsl" || profile.kind === "wsl") && from.id !== profile.id) return undefined;
  return s.startDirectory;
}

/** Opens a tab with a shell of the profile (the default one), in `cwd` or the focused pane's folder. */
export function openProfileTab(profileId?: string, cwd?: string): void {
  const profile = (profileId !== undefined ? getState().profiles.find((p) => p.id === profileId) : undefined) ?? defaultProfile();
  if (!profile) {
    notify(NO_SHELL, "error");
    return;
  }
  addTab(createSession({ kind: "profile", profile }, cwd ?? focusedLocalFolder(profile)));
}

/** The window's tabs as the session keeps them: local shells with their folders. */
export function currentLayout(): SavedLayout {
  const { tabs, activeTab } = getState();
  return captureLayout(tabs, activeTab, (id) => {
    const s = registry.get(id);
    if (!s || s.source.kind !== "profile") return null;
    const cwd = s.startDirectory;
    return cwd ? { profile: s.source.profile.id, cwd } : { profile: s.source.profile.id };
  });
}

/**
 * Opens the tabs of a saved layout, each pane a new shell of its profile (the default one when
 * that profile is gone) in its folder. False when nothing could be opened.
 */
export function restoreLayout(layout: SavedLayout): boolean {
  const { profiles } = getState();
  const fallback = defaultProfile();
  const opened: Tab[] = [];
  let active: Tab | undefined;
  layout.tabs.forEach((saved, index) => {
    const ids: string[] = [];
    const open = (pane: { profile: string; cwd?: string }) => {
      const profile = profiles.find((p) => p.id === pane.profile) ?? fallback;
      if (!profile) return null;
      const s = createSession({ kind: "profile", profile }, pane.cwd);
      ids.push(s.id);
      return s.id;
    };
    const root = buildTree(saved.root, open, () => `split${++nextSplit}`);
    if (root === null) return;
    const tab: Tab = { id: `tab${++nextTab}`, root, focused: ids[saved.focused] ?? ids[0] };
    opened.push(tab);
    if (index <= layout.active) active = tab;
  });
  if (opened.length === 0 || !active) return false;
  const shown = active;
  setState((st) => ({ tabs: [...st.tabs, ...opened], activeTab: shown.id, findOpen: false }));
  focusTerminal(shown.focused);
  refreshWindowTitle();
  return true;
}

export function openConnection(connectionId: string, mode: "tab" | "split" = "tab"): void {
  const connection = getState().vault?.connections.find((c) => c.id === connectionId);
  if (!connection) return;
  const s = createSession(sshSource(connection));
  if (mode === "split" && getState().activeTab !== null) addSplit(s, "row");
  else addTab(s, true);
}

export function splitFocusedPane(dir: SplitDir): void {
  const spec = cloneSpec(focusedSession());
  if (!spec) {
    openProfileTab();
    return;
  }
  addSplit(createSession(spec.source, spec.cwd), dir);
}

export function duplicateTab(): void {
  const spec = cloneSpec(focusedSession());
  if (!spec) {
    openProfileTab();
    return;
  }
  addTab(createSession(spec.source, spec.cwd), true);
}

export function closePane(id: string): void {
  const tab = getState().tabs.find((t) => containsSession(t.root, id));
  if (!tab) return;
  disposeSession(id);
  const root = removeSession(tab.root, id);
  if (root === null) {
    removeTab(tab.id);
    return;
  }
  const focused = tab.focused === id ? paneSessions(root)[0] : tab.focused;
  updateTab(tab.id, (t) => ({ ...t, root, focused }));
  if (getState().activeTab === tab.id) focusTerminal(focused);
  refreshWindowTitle();
}

export function closeFocusedPane(): void {
  const s = focusedSession();
  if (s) void askClosePane(s.id);
}

/** The question asked before closing a pane or tab whose terminals run these programs. */
export function busyCloseMessage(programs: string[], what: "pane" | "tab"): string {
  const names = [...new Set(programs.map((p) => (p === "" ? "a program" : `“${p}”`)))];
  const running = names.length > 1 ? `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]} are` : `${names[0]} is`;
  const text = `${running} still running in this ${what}. Close it anyway?`;
  return text.charAt(0).toUpperCase() + text.slice(1);
}

let askingToClose = false;

/**
 * Whether the panes may close: when the setting asks and a pane's shell runs a program in the
 * foreground, the confirm box says which and decides. One question at a time.
 */
async function mayClose(ids: string[], what: "pane" | "tab"): Promise<boolean> {
  if (!getState().settings.terminal.confirmClose) return true;
  if (askingToClose) return false;
  askingToClose = true;
  try {
    const found = await Promise.all(
      ids.map((id) => {
        const pty = registry.get(id)?.pty ?? null;
        return pty === null ? Promise.resolve(null) : ptyForeground(pty).catch(() => null);
      }),
    );
    const programs = found.filter((p): p is string => typeof p === "string");
    if (programs.length === 0) return true;
    return await confirm(busyCloseMessage(programs, what), "Orvane", "Close").catch(() => false);
  } finally {
    askingToClose = false;
  }
}

/** Closes the pane as the user asks to, asking first when it runs a program. */
export async function askClosePane(id: string): Promise<void> {
  if (await mayClose([id], "pane")) closePane(id);
}

/** Closes the tab as the user asks to, asking first when one of its panes runs a program. */
export async function askCloseTab(tabId: string): Promise<void> {
  const tab = getState().tabs.find((t) => t.id === tabId);
  if (tab && (await mayClose(paneSessions(tab.root), "tab"))) closeTab(tabId);
}

export function closeTab(tabId: string): void {
  const tab = getState().tabs.find((t) => t.id === tabId);
  if (!tab) return;
  for (const id of paneSessions(tab.root)) disposeSession(id);
  removeTab(tabId);
}

export function removeTab(tabId: string): void {
  const { tabs, activeTab } = getState();
  const index = tabs.findIndex((t) => t.id === tabId);
  if (index < 0) return;
  const rest = tabs.filter((t) => t.id !== tabId);
  if (rest.length === 0) {
    setState({ tabs: [], activeTab: null });
    refreshWindowTitle();
    void closeWindow(true);
    return;
  }
  const nextActive = activeTab === tabId ? rest[Math.min(index, rest.length - 1)].id : activeTab;
  setState({ tabs: rest, activeTab: nextActive });
  const active = rest.find((t) => t.id === nextActive);
  if (active) focusTerminal(active.focused);
  refreshWindowTitle();
}

export function activateTab(tabId: string): void {
  const tab = getState().tabs.find((t) => t.id === tabId);
  if (!tab) return;
  setState({ activeTab: tabId, findOpen: false });
  focusTerminal(tab.focused);
  refreshWindowTitle();
}

export function cycleTab(delta: number): void {
  const { tabs, activeTab } = getState();
  if (tabs.length < 2) return;
  const index = tabs.findIndex((t) => t.id === activeTab);
  const next = (((index + delta) % tabs.length) + tabs.length) % tabs.length;
  activateTab(tabs[next].id);
}

export function goToTab(n: number | "last"): void {
  const { tabs } = getState();
  const tab = n === "last" ? tabs[tabs.length - 1] : tabs[n - 1];
  if (tab) activateTab(tab.id);
}

export function moveTab(tabId: string, index: number): void {
  const { tabs } = getState();
  const moved = moveInList(tabs, tabId, index);
  if (moved !== tabs) setState({ tabs: moved });
}

export function focusPane(id: string): void {
  const tab = getState().tabs.find((t) => containsSession(t.root, id));
  if (!tab) return;
  if (getState().activeTab !== tab.id || tab.focused !== id) {
    setState((st) => ({
      activeTab: tab.id,
      tabs: st.tabs.map((t) => (t.id === tab.id ? { ...t, focused: id } : t)),
    }));
  }
  refreshWindowTitle();
}

// Only the latest request is carried out: on a slow machine the frames of an earlier one can end
// after a later decision, and focusing that pane would make it the focused pane again. A dialog
// opened in the meantime keeps the focus (Escape, then a shortcut typed at once, would otherwise
// send the dialog's first keys to the shell), and so does a field the user clicked into meanwhile
// (closing the settings, then clicking into a panel's field at once).
let focusTicket = 0;

export function focusTerminal(id: string): void {
  const ticket = ++focusTicket;
  const focusedBefore = document.activeElement;
  afterFrames(2, () => {
    if (ticket !== focusTicket || getState().modal !== null) return;
    const focusedNow = document.activeElement;
    if (focusedNow !== focusedBefore && focusedNow !== null && focusedNow !== document.body) return;
    registry.get(id)?.focus();
  });
}

function rectOf(s: TerminalSession | undefined) {
  if (!s || !s.element.isConnected) return null;
  const r = s.element.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}

/** Focuses the pane next to the focused one in a direction; false when there is none that way. */
export function focusDirection(dir: FocusDir): boolean {
  const tab = activeTabRecord();
  if (!tab) return false;
  const from = rectOf(registry.get(tab.focused));
  if (!from) return false;
  const others = paneSessions(tab.root).filter((id) => id !== tab.focused);
  const winner = pickDirectional(from, others.map((id) => rectOf(registry.get(id))), dir);
  if (winner < 0) return false;
  focusPane(others[winner]);
  focusTerminal(others[winner]);
  return true;
}

export function resizeSplit(splitId: string, ratio: number): void {
  const tab = activeTabRecord();
  if (!tab) return;
  const clamped = Math.min(0.9, Math.max(0.1, Number.isFinite(ratio) ? ratio : 0.5));
  const root: PaneNode = setRatio(tab.root, splitId, clamped);
  if (root !== tab.root) updateTab(tab.id, (t) => ({ ...t, root }));
}

export function restartFocused(): void {
  const s = focusedSession();
  if (!s) return;
  s.restart();
  s.focus();
}

export function copySelection(): void {
  const text = focusedSession()?.selection() ?? "";
  if (text !== "") writeClipboard(text).catch(() => {});
}

/** Pastes the clipboard into a pane (the focused one without one). */
export function pasteClipboard(id = focusedSession()?.id): void {
  readClipboard()
    .then((text) => {
      const s = id === undefined ? undefined : registry.get(id);
      if (s && text !== "") s.paste(text);
    })
    .catch(() => {});
}

// A panel this window's user just opened takes the focus once it is drawn; one opened by another
// window (the setting is shared) leaves this window's focus where it is.
let panelWantingFocus: "ai" | "connections" | null = null;

export function togglePanel(panel: "ai" | "connections", show?: boolean): void {
  let shown = false;
  updateSettings((doc) => {
    shown = show ?? !doc.panels[panel];
    doc.panels[panel] = shown;
  });
  if (shown) {
    panelWantingFocus = panel;
    return;
  }
  if (panelWantingFocus === panel) panelWantingFocus = null;
  focusPaneAgain();
}

/** True once after this window opened the panel: the panel then focuses its first field. */
export function takePanelFocus(panel: "ai" | "connections"): boolean {
  if (panelWantingFocus !== panel) return false;
  panelWantingFocus = null;
  return true;
}

/** Gives the keyboard back to the focused pane (from a panel, say). */
export function focusPaneAgain(): void {
  const s = focusedSession();
  if (s) focusTerminal(s.id);
}

/** Opens the settings dialog at a page ("terminal", "shortcuts", …; General without one). */
export function openSettings(section?: string): void {
  const modal: Modal = { kind: "settings", section };
  setState({ modal });
}

export function closeModal(): void {
  setState({ modal: null });
  const s = focusedSession();
  if (s) focusTerminal(s.id);
}

export function refreshWindowTitle(): void {
  const tab = activeTabRecord();
  const title = tab ? paneTitle(tab.focused) : undefined;
  currentWindow()
    .setTitle(title ? `${title} — Orvane` : "Orvane")
    .catch(() => {});
}

/** True once the window has begun to close (its sessions are going away). */
export function windowClosing(): boolean {
  return closing;
}

/** Closes the window; asks first when more than one terminal is running (unless forced). */
export async function closeWindow(force = false): Promise<void> {
  if (closing) return;
  const running = [...registry.values()].filter((s) => s.isRunning).length;
  if (!force && running > 1 && getState().settings.terminal.confirmClose) {
    closing = true;
    let ok: boolean;
    try {
      ok = await confirm(`Close this window and its ${running} running terminals?`, "Orvane", "Close");
    } catch {
      ok = false;
    } finally {
      closing = false;
    }
    if (!ok) return;
  }
  closing = true;
  for (const id of [...registry.keys()]) disposeSession(id);
  await currentWindow()
    .close()
    .catch(() => {});
}

/** Opens another window, whose first shell starts in the focused pane's folder as a new tab's would. */
export async function openNewWindow(): Promise<void> {
  const profile = defaultProfile();
  try {
    await newWindow(profile ? focusedLocalFolder(profile) : undefined);
  } catch (error) {
    notify(errorText(error), "error");
  }
}

/** Test hook: forget every session and counter. */
export function resetWorkspace(): void {
  for (const s of registry.values()) s.dispose();
  registry.clear();
  nextTab = 0;
  nextSplit = 0;
  closing = false;
}
