// A small read-only view of the window for automated end-to-end checks: the
// terminals draw on a canvas, so their text is not in the page's DOM.

import { getState } from "../store/store";
import { focusedSession, sessions } from "./workspace";

export interface OrvaneInspector {
  sessions(): string[];
  focused(): string | null;
  screenText(sessionId?: string, lines?: number): string | null;
  isRunning(sessionId: string): boolean;
  /** The host's terminal id behind a session, null while none runs. */
  ptyId(sessionId: string): number | null;
  settings(): unknown;
  state(): { tabs: { id: string; focused: string; sessions: string[] }[]; activeTab: string | null };
}

declare global {
  interface Window {
    __ORVANE_UI__?: OrvaneInspector;
  }
}

function leaves(node: import("../core/paneTree").PaneNode): string[] {
  return node.kind === "leaf" ? [node.session] : [...leaves(node.a), ...leaves(node.b)];
}

export function installInspector(): void {
  window.__ORVANE_UI__ = {
    sessions: () => [...sessions().keys()],
    focused: () => focusedSession()?.id ?? null,
    screenText: (id, lines) => {
      const s = id ? sessions().get(id) : focusedSession();
      return s ? s.screenText(lines) : null;
    },
    isRunning: (id) => sessions().get(id)?.isRunning ?? false,
    ptyId: (id) => sessions().get(id)?.pty ?? null,
    settings: () => structuredClone(getState().settings),
    state: () => {
      const { tabs, activeTab } = getState();
      return { tabs: tabs.map((t) => ({ id: t.id, focused: t.focused, sessions: leaves(t.root) })), activeTab };
    },
  };
}
