import { describe, expect, it, vi } from "vitest";
import {
  PALETTE_RESULT_LIMIT,
  buildPaletteItems,
  markedRuns,
  matchScore,
  rankPaletteItems,
  showsGroupHeader,
  type PaletteItem,
  type PaletteOperations,
  type PaletteSources,
} from "./palette";

function operations(): PaletteOperations {
  return {
    runAction: vi.fn(),
    setAppearanceMode: vi.fn(),
    openProfileTab: vi.fn(),
    openConnection: vi.fn(),
    activateTab: vi.fn(),
  };
}

const sources: PaletteSources = {
  themeIsDark: true,
  profiles: [
    { id: "bash", name: "Bash", kind: "posix" },
    { id: "wsl-debian", name: "Debian", kind: "wsl" },
  ],
  connections: [
    { id: "A1", name: "  Prod DB ", host: "db.example.net", user: "deploy" },
    { id: "B2", name: "", host: "10.0.0.5", user: "" },
  ],
  tabs: [{ id: "tab1", title: "vim" }, { id: "tab2", title: null }],
};

describe("matchScore", () => {
  it.each<[string, string, number | null, number[]]>([
    ["Split right", "", 0, []],
    ["Split right", "split", 0, [0, 1, 2, 3, 4]],
    ["Split right", "SPLIT", 0, [0, 1, 2, 3, 4]],
    ["Connect in a split: web", "split", 1.13, [13, 14, 15, 16, 17]],
    ["Split down", "sd", 11, [0, 6]],
    ["Split down", "pd", 12, [1, 6]],
    ["Split down", "spl", 0, [0, 1, 2]],
    ["Settings", "stg", 12, [0, 2, 6]],
    ["Split down", "xyz", null, []],
    ["Split down", "ds", null, []],
  ])("%s ~ %j", (text, query, score, marks) => {
    const match = matchScore(text, query);
    if (score === null) {
      expect(match).toBeNull();
    } else {
      expect(match?.score).toBeCloseTo(score, 10);
      expect(match?.marks).toEqual(marks);
    }
  });
});

describe("buildPaletteItems", () => {
  it("lists commands, then shells, connections and tabs, in that order", () => {
    const items = buildPaletteItems(sources, operations());
    expect(items.map((i) => i.id)).toEqual([
      "action:newTab", "action:newWindow", "action:closePane", "action:duplicateTab", "action:nextTab",
      "action:prevTab", "action:splitRight", "action:splitDown", "action:focusLeft", "action:focusRight",
      "action:focusUp", "action:focusDown", "action:find", "action:copy", "action:paste", "action:zoomIn", "action:zoomOut",
      "action:zoomReset", "action:toggleAI", "action:explainSelection", "action:toggleConnections", "action:reconnect", "action:settings", "action:themes",
      "action:fullscreen",
      "toggle-dark",
      "profile:bash", "profile:wsl-debian",
      "connect:A1", "split:A1", "connect:B2", "split:B2",
      "tab:tab1", "tab:tab2",
    ]);
    const byId = new Map(items.map((i) => [i.id, i]));
    expect(byId.get("action:newTab")).toMatchObject({ group: "Commands", title: "New tab", keys: "Ctrl+Shift+T", icon: "plus" });
    expect(byId.get("action:fullscreen")?.icon).toBe("keyboard");
    expect(byId.get("toggle-dark")).toMatchObject({ title: "Switch to light mode", icon: "sun" });
    expect(byId.get("profile:wsl-debian")).toMatchObject({ group: "New tab", title: "New tab: Debian", icon: "globe" });
    expect(byId.get("connect:A1")).toMatchObject({ title: "Connect: Prod DB", subtitle: "deploy@db.example.net" });
    expect(byId.get("split:B2")).toMatchObject({ title: "Connect in a split: 10.0.0.5", subtitle: "10.0.0.5" });
    expect(byId.get("tab:tab1")?.title).toBe("Go to tab 1: vim");
    expect(byId.get("tab:tab2")?.title).toBe("Go to tab 2: Terminal");
  });

  it("runs each kind of item through its operation", () => {
    const ops = operations();
    const items = new Map(buildPaletteItems({ ...sources, themeIsDark: false }, ops).map((i) => [i.id, i]));
    expect(items.get("toggle-dark")?.title).toBe("Switch to dark mode");
    for (const id of ["action:splitDown", "toggle-dark", "profile:bash", "connect:A1", "split:A1", "tab:tab2"]) {
      items.get(id)!.run();
    }
    expect(ops.runAction).toHaveBeenCalledWith("splitDown");
    expect(ops.setAppearanceMode).toHaveBeenCalledWith("dark");
    expect(ops.openProfileTab).toHaveBeenCalledWith("bash");
    expect(vi.mocked(ops.openConnection).mock.calls).toEqual([["A1"], ["A1", "split"]]);
    expect(ops.activateTab).toHaveBeenCalledWith("tab2");
  });
});

describe("session restore in the palette", () => {
  it.each([
    [true, "Start with a fresh tab next time", false],
    [false, "Reopen these tabs at the next start", true],
  ])("restoring %s: %s turns it to %s", (restore, title, next) => {
    const setRestoreSession = vi.fn();
    const items = buildPaletteItems({ ...sources, restoreSession: restore }, { ...operations(), setRestoreSession });
    const item = items.find((i) => i.id === "restore-session")!;
    expect(item.title).toBe(title);
    item.run();
    expect(setRestoreSession).toHaveBeenCalledWith(next);
  });
});

describe("Check for updates", () => {
  it.each<[string, boolean | undefined, boolean]>([
    ["a build without a feed", false, false],
    ["a window that hasn't asked yet", undefined, false],
    ["a build with a feed", true, true],
  ])("in %s: listed %s", (_what, updatesConfigured, listed) => {
    const checkForUpdates = vi.fn();
    const item = buildPaletteItems({ ...sources, updatesConfigured }, { ...operations(), checkForUpdates }).find((i) => i.id === "updates");
    expect(!!item).toBe(listed);
    if (!item) return;
    expect(item).toMatchObject({ title: "Check for updates", icon: "rotate-ccw", group: "Commands" });
    item.run();
    expect(checkForUpdates).toHaveBeenCalledTimes(1);
  });
});

describe("the assistant's commands", () => {
  it.each([
    ["action:toggleAI", "Ask AI"],
    ["action:explainSelection", "Explain selection with AI"],
  ])("lists %s as %j with sparkles", (id, title) => {
    expect(buildPaletteItems(sources, operations()).find((i) => i.id === id)).toMatchObject({ title, icon: "sparkles" });
  });
});

describe("the shortcuts list", () => {
  it("is listed after the mode switch when it can be shown, and opens it", () => {
    const openShortcuts = vi.fn();
    const items = buildPaletteItems(sources, { ...operations(), openShortcuts });
    const ids = items.map((i) => i.id);
    expect(ids.indexOf("shortcuts")).toBe(ids.indexOf("toggle-dark") + 1);
    const item = items.find((i) => i.id === "shortcuts")!;
    expect(item).toMatchObject({ title: "Keyboard shortcuts", group: "Commands", icon: "keyboard" });
    item.run();
    expect(openShortcuts).toHaveBeenCalledOnce();
  });
});

describe("vault entries", () => {
  it.each<[string, PaletteSources["vaultState"], string[]]>([
    ["no snapshot yet", null, []],
    ["open vault", "open", ["new-connection", "vault-encryption"]],
    ["unlocked vault", "unlocked", ["new-connection", "vault-encryption"]],
    ["locked vault: nothing can be added", "locked", ["vault-encryption"]],
  ])("%s", (_, vaultState, ids) => {
    const newConnection = vi.fn();
    const vaultEncryption = vi.fn();
    const items = buildPaletteItems({ ...sources, vaultState }, { ...operations(), newConnection, vaultEncryption });
    const listed = items.filter((i) => i.id === "new-connection" || i.id === "vault-encryption");
    expect(listed.map((i) => i.id)).toEqual(ids);
    for (const item of listed) item.run();
    expect(newConnection).toHaveBeenCalledTimes(ids.includes("new-connection") ? 1 : 0);
    expect(vaultEncryption).toHaveBeenCalledTimes(ids.includes("vault-encryption") ? 1 : 0);
  });
});

describe("cloud entries", () => {
  it.each<[string, PaletteSources["cloudSignedIn"], string[]]>([
    ["no cloud state yet", null, []],
    ["signed out: the way to sign in", false, ["Set up cloud sync"]],
    ["signed in: the card and a sync", true, ["Cloud sync", "Sync connections now"]],
  ])("%s", (_, cloudSignedIn, titles) => {
    const cloudSync = vi.fn();
    const syncNow = vi.fn();
    const items = buildPaletteItems({ ...sources, cloudSignedIn }, { ...operations(), cloudSync, syncNow });
    const listed = items.filter((i) => i.id === "cloud-sync" || i.id === "sync-now");
    expect(listed.map((i) => i.title)).toEqual(titles);
    for (const item of listed) item.run();
    expect([cloudSync.mock.calls.length, syncNow.mock.calls.length]).toEqual([titles.length > 0 ? 1 : 0, titles.length > 1 ? 1 : 0]);
  });
});

describe("appearance entries", () => {
  it.each<[string, boolean, string | undefined, string[]]>([
    ["dark theme, system mode", true, "system", ["Switch to light mode"]],
    ["light theme, system mode", false, "system", ["Switch to dark mode"]],
    ["light theme, light mode", false, "light", ["Switch to dark mode", "Match the system's light or dark mode"]],
    ["dark theme, dark mode", true, "dark", ["Switch to light mode", "Match the system's light or dark mode"]],
  ])("%s: lists %j", (_, themeIsDark, appearanceMode, expected) => {
    const items = buildPaletteItems({ ...sources, themeIsDark, appearanceMode }, operations());
    expect(items.filter((i) => i.id === "toggle-dark" || i.id === "mode-system").map((i) => i.title)).toEqual(expected);
  });

  it("goes back to following the system", () => {
    const ops = operations();
    buildPaletteItems({ ...sources, appearanceMode: "dark" }, ops).find((i) => i.id === "mode-system")!.run();
    expect(ops.setAppearanceMode).toHaveBeenCalledWith("system");
  });
});

describe("rankPaletteItems", () => {
  const items = buildPaletteItems(
    { ...sources, connections: [{ id: "W", name: "web", host: "web.example.org", user: "" }] },
    operations(),
  );
  const titles = (query: string) => rankPaletteItems(items, query).map((r) => `${r.item.title} ${r.score}`);

  it('ranks "split": prefixes in table order, then substrings, then subsequences', () => {
    const ranked = titles("split");
    expect(ranked.slice(0, 3)).toEqual(["Split right 0", "Split down 0", "Connect in a split: web 1.13"]);
    const scores = rankPaletteItems(items, "split").map((r) => r.score);
    expect(scores.slice(3).every((s) => s >= 10)).toBe(true);
    expect([...scores].sort((a, b) => a - b)).toEqual(scores);
  });

  it('finds "Split down" for "sd" as a subsequence scoring 11', () => {
    const row = rankPaletteItems(items, "  sd ").find((r) => r.item.title === "Split down");
    expect(row).toMatchObject({ score: 11, field: "title", marks: [0, 6] });
  });

  it("falls back to the subtitle when the title does not match", () => {
    const rows = rankPaletteItems(items, "example.org");
    expect(rows.map((r) => [r.item.id, r.field])).toEqual([
      ["connect:W", "subtitle"],
      ["split:W", "subtitle"],
    ]);
  });

  it.each<[string, boolean, string]>([
    ["light", false, "toggle-dark"],
    ["light", true, "toggle-dark"],
    ["dark", false, "toggle-dark"],
    ["dark", true, "toggle-dark"],
    ["font", true, "action:zoomIn"],
    ["ssh", true, "connect:W"],
  ])('puts %j first (dark theme: %s) instead of a scattered match', (query, themeIsDark, id) => {
    const list = buildPaletteItems(
      { ...sources, themeIsDark, connections: [{ id: "W", name: "web", host: "web.example.org", user: "" }] },
      operations(),
    );
    expect(rankPaletteItems(list, query)[0].item.id).toBe(id);
  });

  it("finds every text-size command by \"font\", before anything scattered", () => {
    const rows = rankPaletteItems(items, "font");
    expect(rows.slice(0, 3).map((r) => [r.item.id, r.field])).toEqual([
      ["action:zoomIn", "keywords"],
      ["action:zoomOut", "keywords"],
      ["action:zoomReset", "keywords"],
    ]);
  });

  it("drops everything for a query nothing matches", () => {
    expect(rankPaletteItems(items, "xyz")).toEqual([]);
  });

  it("lists every item for an empty query, in build order, with a header per group run", () => {
    const rows = rankPaletteItems(items, "   ");
    expect(rows.map((r) => r.item.id)).toEqual(items.map((i) => i.id));
    const headers = rows.filter((_, i) => showsGroupHeader(rows, i, "")).map((r) => r.item.group);
    expect(headers).toEqual(["Commands", "New tab", "Connections", "Tabs"]);
    expect(rows.some((_, i) => showsGroupHeader(rows, i, "a"))).toBe(false);
  });

  it("keeps only the best 60 for a query, but everything without one", () => {
    const many: PaletteItem[] = Array.from({ length: 80 }, (_, i) => ({
      id: `n${i}`,
      group: "Tabs",
      title: i % 2 === 0 ? `xa item ${i}` : `a item ${i}`,
      icon: "terminal",
      run: () => {},
    }));
    const rows = rankPaletteItems(many, "a");
    expect(rows).toHaveLength(PALETTE_RESULT_LIMIT);
    expect(rows.slice(0, 40).every((r) => r.score === 0)).toBe(true);
    expect(rows[0].item.id).toBe("n1");
    expect(rankPaletteItems(many, "")).toHaveLength(80);
  });
});

describe("markedRuns", () => {
  it("groups marked and unmarked characters", () => {
    expect(markedRuns("Split down", [0, 6])).toEqual([
      { text: "S", marked: true },
      { text: "plit ", marked: false },
      { text: "d", marked: true },
      { text: "own", marked: false },
    ]);
  });
});
