// A tab's panes form an immutable binary tree. Every operation returns a new
// tree that reuses the very node objects of the subtrees it did not change.

export type SplitDir = "row" | "column";

export interface PaneLeaf {
  kind: "leaf";
  session: string;
}

export interface PaneSplit {
  kind: "split";
  id: string;
  dir: SplitDir;
  ratio: number;
  a: PaneNode;
  b: PaneNode;
}

export type PaneNode = PaneLeaf | PaneSplit;

export interface Tab {
  id: string;
  root: PaneNode;
  focused: string;
}

export function leaf(session: string): PaneLeaf {
  return { kind: "leaf", session };
}

/** Session ids depth-first, `a` before `b`. */
export function paneSessions(node: PaneNode): string[] {
  const out: string[] = [];
  const walk = (n: PaneNode) => {
    if (n.kind === "leaf") out.push(n.session);
    else {
      walk(n.a);
      walk(n.b);
    }
  };
  walk(node);
  return out;
}

export function containsSession(node: PaneNode, id: string): boolean {
  if (node.kind === "leaf") return node.session === id;
  return containsSession(node.a, id) || containsSession(node.b, id);
}

/** The tree without that session's leaf, or null when nothing is left. */
export function removeSession(node: PaneNode, id: string): PaneNode | null {
  if (node.kind === "leaf") return node.session === id ? null : node;
  const a = removeSession(node.a, id);
  const b = removeSession(node.b, id);
  if (a === null) return b;
  if (b === null) return a;
  if (a === node.a && b === node.b) return node;
  return { ...node, a, b };
}

/** Replaces the target's leaf by a split of the old leaf (a) and a new one (b). */
export function splitLeaf(node: PaneNode, target: string, newId: string, dir: SplitDir, splitId: string): PaneNode {
  if (node.kind === "leaf") {
    if (node.session !== target) return node;
    return { kind: "split", id: splitId, dir, ratio: 0.5, a: node, b: leaf(newId) };
  }
  const a = splitLeaf(node.a, target, newId, dir, splitId);
  const b = a === node.a ? splitLeaf(node.b, target, newId, dir, splitId) : node.b;
  if (a === node.a && b === node.b) return node;
  return { ...node, a, b };
}

export function setRatio(node: PaneNode, splitId: string, ratio: number): PaneNode {
  if (node.kind === "leaf") return node;
  if (node.id === splitId) return node.ratio === ratio ? node : { ...node, ratio };
  const a = setRatio(node.a, splitId, ratio);
  const b = a === node.a ? setRatio(node.b, splitId, ratio) : node.b;
  if (a === node.a && b === node.b) return node;
  return { ...node, a, b };
}

export type FocusDir = "left" | "right" | "up" | "down";

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/**
 * Picks the pane to move focus to from `from` in direction `dir`.
 * Candidates lie wholly on that side (2 px tolerance); the lowest score wins,
 * the earlier candidate on a tie. Returns the index into `candidates` or -1.
 */
export function pickDirectional(from: Rect, candidates: (Rect | null)[], dir: FocusDir): number {
  const cx = (from.left + from.right) / 2;
  const cy = (from.top + from.bottom) / 2;
  let best = -1;
  let bestScore = Infinity;
  candidates.forEach((c, index) => {
    if (!c) return;
    const onSide =
      dir === "left" ? c.right <= from.left + 2 :
      dir === "right" ? c.left >= from.right - 2 :
      dir === "up" ? c.bottom <= from.top + 2 :
      c.top >= from.bottom - 2;
    if (!onSide) return;
    const dx = Math.abs((c.left + c.right) / 2 - cx);
    const dy = Math.abs((c.top + c.bottom) / 2 - cy);
    const score = dir === "left" || dir === "right" ? dx + 2 * dy : dy + 2 * dx;
    if (score < bestScore) {
      bestScore = score;
      best = index;
    }
  });
  return best;
}

/** Removes the tab and puts it at `index` (clamped); an unknown id changes nothing. */
export function moveInList<T extends { id: string }>(list: T[], id: string, index: number): T[] {
  const from = list.findIndex((t) => t.id === id);
  if (from < 0) return list;
  const rest = list.slice(0, from).concat(list.slice(from + 1));
  const at = Math.max(0, Math.min(rest.length, Math.trunc(index)));
  rest.splice(at, 0, list[from]);
  return rest;
}
