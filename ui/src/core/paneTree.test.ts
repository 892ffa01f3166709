import { describe, expect, it } from "vitest";
import { leaf, moveInList, paneSessions, pickDirectional, removeSession, setRatio, splitLeaf, type PaneNode, type Rect } from "./paneTree";

// s1 | (s2 / s3)
function threePanes(): PaneNode {
  const right = splitLeaf(leaf("s2"), "s2", "s3", "column", "split2");
  return { kind: "split", id: "split1", dir: "row", ratio: 0.3, a: leaf("s1"), b: right };
}

describe("pane trees", () => {
  it("splits a lone pane into old pane a and new pane b at 0.5", () => {
    const root = leaf("s1");
    const split = splitLeaf(root, "s1", "s2", "row", "split1");
    expect(split).toEqual({ kind: "split", id: "split1", dir: "row", ratio: 0.5, a: leaf("s1"), b: leaf("s2") });
    expect(split.kind === "split" && split.a).toBe(root);
  });

  it("nests a split in place of the target leaf only and reuses the rest", () => {
    const root = threePanes();
    const next = splitLeaf(root, "s3", "s4", "row", "split3");
    expect(paneSessions(next)).toEqual(["s1", "s2", "s3", "s4"]);
    if (next.kind !== "split" || root.kind !== "split") throw new Error("split expected");
    expect(next.a).toBe(root.a);
    expect(next.b).not.toBe(root.b);
    if (next.b.kind !== "split" || root.b.kind !== "split") throw new Error("split expected");
    expect(next.b.a).toBe(root.b.a);
    expect(next.b.b).toMatchObject({ kind: "split", id: "split3", a: leaf("s3"), b: leaf("s4") });
  });

  it("returns the same tree when the target is not in it", () => {
    const root = threePanes();
    expect(splitLeaf(root, "s9", "s10", "row", "split9")).toBe(root);
    expect(removeSession(root, "s9")).toBe(root);
    expect(setRatio(root, "split9", 0.2)).toBe(root);
  });

  it("replaces a split that lost a child by its other child, dropping its id and ratio", () => {
    const root = threePanes();
    const next = removeSession(root, "s2");
    if (root.kind !== "split" || root.b.kind !== "split") throw new Error("split expected");
    expect(next).toEqual({ ...root, b: leaf("s3") });
    expect(next && next.kind === "split" && next.a).toBe(root.a);
    expect(next && next.kind === "split" && next.b).toBe(root.b.b);
  });

  it("removes down to null", () => {
    let root: PaneNode | null = threePanes();
    for (const id of ["s1", "s3", "s2"]) root = root && removeSession(root, id);
    expect(root).toBeNull();
  });

  it("changes one ratio and reuses the untouched branch", () => {
    const root = threePanes();
    const next = setRatio(root, "split2", 0.8);
    if (next.kind !== "split" || root.kind !== "split") throw new Error("split expected");
    expect(next.a).toBe(root.a);
    expect(next.b).toMatchObject({ id: "split2", ratio: 0.8 });
    expect(next.ratio).toBe(0.3);
  });

  it("lists sessions depth-first, a before b", () => {
    expect(paneSessions(threePanes())).toEqual(["s1", "s2", "s3"]);
  });
});

describe("directional focus", () => {
  const rect = (left: number, top: number, right: number, bottom: number): Rect => ({ left, top, right, bottom });
  // left half, and the right half split into top and bottom
  const left = rect(0, 0, 500, 400);
  const rightTop = rect(501, 0, 1000, 200);
  const rightBottom = rect(501, 200, 1000, 400);

  it("moves left from the right pane of a side-by-side split", () => {
    expect(pickDirectional(rect(501, 0, 1000, 400), [left], "left")).toBe(0);
  });

  it("finds nothing where no pane lies on that side", () => {
    expect(pickDirectional(left, [rightTop, rightBottom], "left")).toBe(-1);
    expect(pickDirectional(rightTop, [left, rightBottom], "up")).toBe(-1);
  });

  it("prefers the earlier pane on equal scores", () => {
    // from the left pane both right panes are 100 px off-centre vertically
    expect(pickDirectional(left, [rightTop, rightBottom], "right")).toBe(0);
    expect(pickDirectional(left, [rightBottom, rightTop], "right")).toBe(0);
  });

  it("weighs the cross axis double", () => {
    const from = rect(0, 100, 100, 200); // centre (50,150)
    const near = rect(300, 100, 400, 200); // dx 300, dy 0 → 300
    const aligned = rect(150, 0, 250, 100); // dx 150, dy 100 → 350
    expect(pickDirectional(from, [aligned, near], "right")).toBe(1);
  });

  it("accepts 2 px of overlap and no more", () => {
    const from = rect(100, 0, 200, 100);
    expect(pickDirectional(from, [rect(0, 0, 102, 100)], "left")).toBe(0);
    expect(pickDirectional(from, [rect(0, 0, 103, 100)], "left")).toBe(-1);
    expect(pickDirectional(from, [rect(100, 98, 200, 200)], "down")).toBe(0);
  });

  it("skips panes without a rectangle", () => {
    expect(pickDirectional(left, [null, rightBottom], "right")).toBe(1);
  });
});

describe("tab reordering", () => {
  const tabs = ["T1", "T2", "T3", "T4"].map((id) => ({ id }));
  const ids = (list: { id: string }[]) => list.map((t) => t.id);

  it.each([
    ["T1 dropped on T3", "T1", 2, ["T2", "T3", "T1", "T4"]],
    ["T4 dropped on T2", "T4", 1, ["T1", "T4", "T2", "T3"]],
    ["an index past the end", "T2", 10, ["T1", "T3", "T4", "T2"]],
    ["a negative index", "T3", -4, ["T3", "T1", "T2", "T4"]],
  ])("moves %s", (_name, id, index, expected) => {
    expect(ids(moveInList(tabs, id, index))).toEqual(expected);
  });

  it("leaves the list alone for an unknown id", () => {
    expect(moveInList(tabs, "T9", 0)).toBe(tabs);
  });
});
