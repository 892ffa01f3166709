import { describe, expect, it } from "vitest";
import { leaf, paneSessions, type PaneNode, type Tab } from "./paneTree";
import { MAX_SAVED_PANES, buildTree, captureLayout, readLayout, savedPanes, type SavedPane } from "./sessionLayout";

const split = (id: string, dir: "row" | "column", a: PaneNode, b: PaneNode, ratio = 0.5): PaneNode => ({
  kind: "split",
  id,
  dir,
  ratio,
  a,
  b,
});

// s1..s4 are local shells in folders; "ssh" is a connection, which is not saved.
const panes: Record<string, SavedPane | null> = {
  s1: { profile: "bash", cwd: "/home/u/src" },
  s2: { profile: "zsh" },
  s3: { profile: "bash", cwd: "/tmp" },
  s4: { profile: "bash", cwd: "/" },
  ssh: null,
};
const paneOf = (id: string) => panes[id] ?? null;

describe("capturing and restoring a window's tabs", () => {
  const tabs: Tab[] = [
    { id: "t1", root: leaf("s1"), focused: "s1" },
    { id: "t2", root: split("x", "row", leaf("ssh"), split("y", "column", leaf("s2"), leaf("s3"), 0.3)), focused: "s3" },
    { id: "t3", root: leaf("ssh"), focused: "ssh" },
    { id: "t4", root: leaf("s4"), focused: "s4" },
  ];

  it("keeps splits, folders and the focused pane, and leaves connections out", () => {
    const layout = captureLayout(tabs, "t4", paneOf);
    expect(layout.tabs).toHaveLength(3); // the tab with only a connection is gone
    expect(layout.active).toBe(2);
    expect(layout.tabs[1]).toEqual({
      root: { dir: "column", ratio: 0.3, a: { pane: { profile: "zsh" } }, b: { pane: { profile: "bash", cwd: "/tmp" } } },
      focused: 1,
    });
  });

  it("reads back what it wrote through JSON, and rebuilds the same trees", () => {
    const layout = captureLayout(tabs, "t2", paneOf);
    const read = readLayout(JSON.parse(JSON.stringify(layout)));
    expect(read).toEqual(layout);
    let next = 0;
    const opened: SavedPane[] = [];
    const tree = buildTree(
      read!.tabs[1].root,
      (pane) => {
        opened.push(pane);
        return `n${++next}`;
      },
      () => `split-${next}`,
    );
    expect(opened).toEqual(savedPanes(read!.tabs[1].root));
    expect(paneSessions(tree!)).toEqual(["n1", "n2"]);
    expect(tree).toMatchObject({ kind: "split", dir: "column", ratio: 0.3 });
  });

  it("leaves out panes that cannot be opened, keeping the rest of the tree", () => {
    const root = captureLayout(tabs, "t2", paneOf).tabs[1].root;
    const tree = buildTree(root, (pane) => (pane.profile === "zsh" ? null : "kept"), () => "s");
    expect(tree).toEqual({ kind: "leaf", session: "kept" });
  });
});

describe("reading a saved layout", () => {
  const pane = { pane: { profile: "bash" } };
  const deep = (n: number): unknown => (n === 0 ? pane : { dir: "row", ratio: 0.5, a: pane, b: deep(n - 1) });

  it.each([
    ["not an object", "tabs", null],
    ["another version", { version: 2, tabs: [{ root: pane, focused: 0 }], active: 0 }, null],
    ["no usable tab", { version: 1, tabs: [{ root: { pane: { profile: 3 } } }, "x"], active: 0 }, null],
    [
      "a bad tab among good ones, an out-of-range focus and active tab",
      { version: 1, tabs: [{ root: { dir: "diagonal", a: pane, b: pane } }, { root: pane, focused: 9 }], active: 5 },
      { version: 1, tabs: [{ root: pane, focused: 0 }], active: 0 },
    ],
    [
      "a ratio out of range and an empty folder",
      { version: 1, tabs: [{ root: { dir: "row", ratio: 7, a: { pane: { profile: "a", cwd: "" } }, b: pane }, focused: 1 }], active: 0 },
      { version: 1, tabs: [{ root: { dir: "row", ratio: 0.9, a: { pane: { profile: "a" } }, b: pane }, focused: 1 }], active: 0 },
    ],
  ])("%s", (_what, value, expected) => {
    expect(readLayout(value)).toEqual(expected);
  });

  it("keeps at most the pane limit of one tab", () => {
    const read = readLayout({ version: 1, tabs: [{ root: deep(MAX_SAVED_PANES + 10), focused: 0 }], active: 0 });
    expect(savedPanes(read!.tabs[0].root)).toHaveLength(MAX_SAVED_PANES);
  });
});
