// What a window remembers of its tabs between runs: each tab's pane tree with every pane's shell
// profile and folder, the focused pane and the active tab. Restored panes start new shells there;
// connections are not reopened (a restart would otherwise dial every host of the last session).

import type { PaneNode, SplitDir, Tab } from "./paneTree";

export interface SavedPane {
  profile: string;
  cwd?: string;
}

export type SavedNode =
  | { pane: SavedPane }
  | { dir: SplitDir; ratio: number; a: SavedNode; b: SavedNode };

export interface SavedTab {
  root: SavedNode;
  /** The focused pane's position among the tab's panes, depth-first. */
  focused: number;
}

export interface SavedLayout {
  version: 1;
  tabs: SavedTab[];
  active: number;
}

/** Limits on what is read back: the file is ours, but it may have been edited or cut short. */
export const MAX_SAVED_TABS = 64;
export const MAX_SAVED_PANES = 32;
const MAX_PATH_LENGTH = 4096;

/** The layout of a window's tabs; panes `paneOf` answers null for are left out, and so are tabs left empty. */
export function captureLayout(
  tabs: readonly Tab[],
  activeTab: string | null,
  paneOf: (session: string) => SavedPane | null,
): SavedLayout {
  const saved: SavedTab[] = [];
  let active = 0;
  for (const tab of tabs) {
    const order: string[] = [];
    const root = captureNode(tab.root, paneOf, order);
    if (root === null) continue;
    if (tab.id === activeTab) active = saved.length;
    saved.push({ root, focused: Math.max(0, order.indexOf(tab.focused)) });
  }
  return { version: 1, tabs: saved, active };
}

function captureNode(node: PaneNode, paneOf: (session: string) => SavedPane | null, order: string[]): SavedNode | null {
  if (node.kind === "leaf") {
    const pane = paneOf(node.session);
    if (pane === null) return null;
    order.push(node.session);
    return { pane: pane.cwd ? { profile: pane.profile, cwd: pane.cwd } : { profile: pane.profile } };
  }
  const a = captureNode(node.a, paneOf, order);
  const b = captureNode(node.b, paneOf, order);
  if (a === null) return b;
  if (b === null) return a;
  return { dir: node.dir, ratio: node.ratio, a, b };
}

/** A saved layout read back from the host, or null when it is unusable; bad tabs are dropped. */
export function readLayout(value: unknown): SavedLayout | null {
  if (!isObject(value) || value.version !== 1 || !Array.isArray(value.tabs)) return null;
  const tabs: SavedTab[] = [];
  for (const tab of value.tabs.slice(0, MAX_SAVED_TABS)) {
    if (!isObject(tab)) continue;
    const count = { panes: 0 };
    const root = readNode(tab.root, count, 0);
    if (root === null) continue;
    const focused = Number.isInteger(tab.focused) && (tab.focused as number) >= 0 && (tab.focused as number) < count.panes;
    tabs.push({ root, focused: focused ? (tab.focused as number) : 0 });
  }
  if (tabs.length === 0) return null;
  const active = Number.isInteger(value.active) && (value.active as number) >= 0 && (value.active as number) < tabs.length;
  return { version: 1, tabs, active: active ? (value.active as number) : 0 };
}

function readNode(value: unknown, count: { panes: number }, depth: number): SavedNode | null {
  if (!isObject(value) || depth > MAX_SAVED_PANES) return null;
  if (isObject(value.pane)) {
    const { profile, cwd } = value.pane;
    if (typeof profile !== "string" || count.panes >= MAX_SAVED_PANES) return null;
    count.panes++;
    const folder = typeof cwd === "string" && cwd !== "" && cwd.length <= MAX_PATH_LENGTH ? cwd : undefined;
    return { pane: folder ? { profile, cwd: folder } : { profile } };
  }
  if (value.dir !== "row" && value.dir !== "column") return null;
  const a = readNode(value.a, count, depth + 1);
  const b = readNode(value.b, count, depth + 1);
  if (a === null) return b;
  if (b === null) return a;
  const ratio = typeof value.ratio === "number" && Number.isFinite(value.ratio) ? Math.min(0.9, Math.max(0.1, value.ratio)) : 0.5;
  return { dir: value.dir, ratio, a, b };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Every pane of a saved tree, depth-first, `a` before `b`. */
export function savedPanes(node: SavedNode): SavedPane[] {
  return "pane" in node ? [node.pane] : [...savedPanes(node.a), ...savedPanes(node.b)];
}

/**
 * Builds a live pane tree from a saved one: `open` starts each pane's session and returns its id
 * (null when it cannot, and the pane is left out); `splitId` names each split.
 */
export function buildTree(node: SavedNode, open: (pane: SavedPane) => string | null, splitId: () => string): PaneNode | null {
  if ("pane" in node) {
    const id = open(node.pane);
    return id === null ? null : { kind: "leaf", session: id };
  }
  const a = buildTree(node.a, open, splitId);
  const b = buildTree(node.b, open, splitId);
  if (a === null) return b;
  if (b === null) return a;
  return { kind: "split", id: splitId(), dir: node.dir, ratio: node.ratio, a, b };
}
