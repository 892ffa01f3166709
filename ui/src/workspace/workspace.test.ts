// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { paneSessions, type PaneNode } from "../core/paneTree";
import type { ShellProfile } from "../core/types";
import { resetSettingsModule } from "../store/settings";
import { getState, initialState, setState } from "../store/store";
import { installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import type { SessionSource } from "../terminal/types";
import { resetCurrentWindow } from "../bridge";

// A light stand-in for the terminal session: the workspace only needs its members.
vi.mock("../terminal/TerminalSession", () => {
  let next = 0;
  class FakeSession {
    id = `s${++next}`;
    element = document.createElement("div");
    term = { parser: { registerOscHandler: () => ({ dispose() {} }) } };
    meta = { title: "", exited: false, bell: false, activity: false, atPrompt: false } as Record<string, unknown>;
    pty: number | null = 1;
    disposed = false;
    focus = vi.fn();
    restart = vi.fn();
    /** The workspace's listeners, by the name of the event, for the tests to call. */
    listeners: Record<string, (value: never) => void> = {};
    onChange = this.subscribe("change");
    onClose = this.subscribe("close");
    onNotice = this.subscribe("notice");
    onContextMenu = this.subscribe("contextMenu");
    constructor(
      public source: SessionSource,
      public env: unknown,
      public startCwd?: string,
    ) {
      this.meta.title = source.kind === "ssh" ? source.name : source.profile.name;
    }
    get isRunning() {
      return this.pty !== null;
    }
    seenFolder?: string;
    get startDirectory() {
      return (this.meta.cwd as string | undefined) ?? this.seenFolder ?? this.startCwd;
    }
    refreshFolder = vi.fn(() => Promise.resolve(false));
    selection() {
      return "";
    }
    dispose() {
      this.disposed = true;
      this.pty = null;
    }
    private subscribe(name: string) {
      return (listener: (value: never) => void) => {
        this.listeners[name] = listener;
        return { dispose: () => delete this.listeners[name] };
      };
    }
  }
  return { TerminalSession: FakeSession, resetSessionCounter: () => (next = 0) };
});
vi.mock("./environment", () => ({ currentSessionEnv: () => ({}), applyAppearance: () => {} }));

const ws = await import("./workspace");
const keeper = await import("./sessionKeeper");
const { resetSessionCounter } = await import("../terminal/TerminalSession");

const profiles: ShellProfile[] = [
  { id: "cmd", name: "Command Prompt", command: "cmd.exe", args: [], env: {}, kind: "cmd" },
  { id: "powershell", name: "Windows PowerShell", command: "powershell.exe", args: [], env: {}, kind: "powershell" },
  { id: "pwsh", name: "PowerShell", command: "pwsh.exe", args: [], env: {}, kind: "powershell" },
];

let host: FakeHost;
let confirmAnswer: boolean;

beforeEach(() => {
  vi.useFakeTimers();
  ws.resetWorkspace();
  resetSessionCounter();
  resetSettingsModule();
  resetCurrentWindow();
  setState({ ...initialState(), profiles }, true);
  confirmAnswer = false;
  host = installFakeHost();
  host.shell.mockImplementation(async (op) => (op === "confirm" ? confirmAnswer : null));
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

/** Calls the listener the workspace gave a stand-in session for this event. */
function tell(session: unknown, event: string, value: unknown): void {
  (session as { listeners: Record<string, (value: unknown) => void> }).listeners[event](value);
}

const tabIds = () => getState().tabs.map((t) => t.id);
const activeTab = () => getState().tabs.find((t) => t.id === getState().activeTab)!;
const shellOps = (op: string) => host.shell.mock.calls.filter(([o]) => o === op).map(([, a]) => a);

function openTabs(n: number) {
  for (let i = 0; i < n; i++) ws.openProfileTab();
}

describe("profiles and tabs", () => {
  it.each([
    ["the configured profile", "cmd", "cmd"],
    ["pwsh when the setting is empty", "", "pwsh"],
    ["pwsh when the setting names no profile", "gone", "pwsh"],
  ])("opens %s", (_name, setting, expected) => {
    setState((s) => ({ settings: { ...s.settings, terminal: { ...s.settings.terminal, defaultProfile: setting } } }));
    expect(ws.defaultProfile()?.id).toBe(expected);
  });

  it("falls back to powershell, then the first profile", () => {
    setState({ profiles: profiles.slice(0, 2) });
    expect(ws.defaultProfile()?.id).toBe("powershell");
    setState({ profiles: profiles.slice(0, 1) });
    expect(ws.defaultProfile()?.id).toBe("cmd");
  });

  it("shows a toast and opens nothing without profiles", () => {
    setState({ profiles: [] });
    ws.openProfileTab();
    expect(getState().tabs).toEqual([]);
    expect(getState().toasts.map((t) => [t.text, t.tone])).toEqual([["No shell was found on this computer.", "error"]]);
  });

  it("numbers tabs, appends them and focuses the new session two frames later", async () => {
    openTabs(2);
    expect(tabIds()).toEqual(["tab1", "tab2"]);
    expect(getState().activeTab).toBe("tab2");
    expect(getState().meta.s2).toMatchObject({ title: "PowerShell" });
    const s2 = ws.session("s2")!;
    expect(s2.focus).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(50);
    expect(s2.focus).toHaveBeenCalled();
  });

  it("duplicates a tab right after the active one with the same folder", () => {
    openTabs(3);
    ws.activateTab("tab1");
    ws.session("s1")!.meta.cwd = "C:\\src";
    ws.duplicateTab();
    expect(tabIds()).toEqual(["tab1", "tab4", "tab2", "tab3"]);
    expect(ws.session("s4")!.startCwd).toBe("C:\\src");
  });

  it.each([
    ["the active third tab of five", 5, "tab3", "tab3", "tab4"],
    ["the active last tab", 3, "tab3", "tab3", "tab2"],
    ["an inactive tab", 3, "tab3", "tab1", "tab3"],
  ])("closing %s", (_name, count, active, closed, expected) => {
    openTabs(count);
    ws.activateTab(active);
    ws.closeTab(closed);
    expect(getState().activeTab).toBe(expected);
    expect(tabIds()).not.toContain(closed);
  });

  it("cycles around the ends and ignores a single tab", () => {
    openTabs(1);
    ws.cycleTab(1);
    expect(getState().activeTab).toBe("tab1");
    openTabs(2);
    ws.cycleTab(1);
    expect(getState().activeTab).toBe("tab1");
    ws.cycleTab(-1);
    expect(getState().activeTab).toBe("tab3");
  });

  it("goes to tab n or the last tab", () => {
    openTabs(3);
    ws.goToTab(1);
    expect(getState().activeTab).toBe("tab1");
    ws.goToTab("last");
    expect(getState().activeTab).toBe("tab3");
    ws.goToTab(7);
    expect(getState().activeTab).toBe("tab3");
  });

  it("titles the window after the active tab's focused pane", async () => {
    openTabs(1);
    const s1 = ws.session("s1")!;
    tell(s1, "change", { ...s1.meta, title: "vim" });
    await vi.advanceTimersByTimeAsync(0);
    expect(shellOps("window.setTitle").at(-1)).toEqual({ title: "vim — Orvane" });
  });
});

describe("panes", () => {
  it("splits the focused pane and focuses the new one", () => {
    openTabs(1);
    ws.splitFocusedPane("row");
    const tab = activeTab();
    expect(tab.root).toMatchObject({ kind: "split", id: "split1", dir: "row", ratio: 0.5, a: { session: "s1" }, b: { session: "s2" } });
    expect(tab.focused).toBe("s2");
  });

  it("a split made before the previous focus request lands is not undone by it", async () => {
    openTabs(1);
    ws.splitFocusedPane("row");
    ws.splitFocusedPane("column"); // within the same frames
    await vi.advanceTimersByTimeAsync(50);
    expect(ws.session("s2")!.focus).not.toHaveBeenCalled();
    expect(ws.session("s3")!.focus).toHaveBeenCalled();
    expect(activeTab().focused).toBe("s3");
  });

  it("a dialog opened before the terminal takes the focus back keeps it", async () => {
    openTabs(1);
    await vi.advanceTimersByTimeAsync(50);
    vi.mocked(ws.session("s1")!.focus).mockClear();
    setState({ modal: { kind: "palette" } });
    ws.closeModal();
    setState({ modal: { kind: "palette" } }); // within the same frames
    await vi.advanceTimersByTimeAsync(50);
    expect(ws.session("s1")!.focus).not.toHaveBeenCalled();
  });

  it("a field focused before the terminal takes the focus back keeps it", async () => {
    openTabs(1);
    await vi.advanceTimersByTimeAsync(50);
    vi.mocked(ws.session("s1")!.focus).mockClear();
    const field = document.body.appendChild(document.createElement("input"));
    ws.closeModal();
    field.focus(); // within the same frames
    await vi.advanceTimersByTimeAsync(50);
    expect(ws.session("s1")!.focus).not.toHaveBeenCalled();
    field.remove();
    ws.closeModal();
    await vi.advanceTimersByTimeAsync(50);
    expect(ws.session("s1")!.focus).toHaveBeenCalled();
  });

  it("closing the focused pane of three focuses the first pane left", () => {
    openTabs(1);
    ws.splitFocusedPane("row"); // s1 | s2
    ws.splitFocusedPane("column"); // s1 | (s2 / s3), focus s3
    ws.closePane("s3");
    expect(paneSessions(activeTab().root)).toEqual(["s1", "s2"]);
    expect(activeTab().focused).toBe("s1");
    expect(ws.session("s3")).toBeUndefined();
    expect(getState().meta.s3).toBeUndefined();
  });

  it("closing an unfocused pane keeps the focus and drops its split", () => {
    openTabs(1);
    ws.splitFocusedPane("row");
    ws.splitFocusedPane("column");
    ws.closePane("s2");
    const root = activeTab().root as Extract<PaneNode, { kind: "split" }>;
    expect(activeTab().focused).toBe("s3");
    expect(root).toMatchObject({ id: "split1", a: { session: "s1" }, b: { kind: "leaf", session: "s3" } });
  });

  it("closing the last pane of the last tab closes the window without asking", async () => {
    openTabs(1);
    ws.splitFocusedPane("row");
    ws.closeTab("tab1");
    await vi.advanceTimersByTimeAsync(0);
    expect(shellOps("confirm")).toEqual([]);
    expect(shellOps("window.close")).toHaveLength(1);
  });

  it("keeps a resize within 0.1 and 0.9", () => {
    openTabs(1);
    ws.splitFocusedPane("row");
    ws.resizeSplit("split1", 5);
    expect(activeTab().root).toMatchObject({ ratio: 0.9 });
    ws.resizeSplit("split1", -2);
    expect(activeTab().root).toMatchObject({ ratio: 0.1 });
    ws.resizeSplit("split1", 0.5);
    expect(activeTab().root).toMatchObject({ ratio: 0.5 });
  });

  it.each([
    ["alone in its tab, reaches the program", false],
    ["with a pane on the left, focuses that pane", true],
  ])("Alt+Left %s", async (_name, split) => {
    const { createWindowKeyHandler, takenAsShortcut } = await import("../keymap/windowKeys");
    const { runAction } = await import("./actions");
    openTabs(1);
    if (split) ws.splitFocusedPane("row");
    for (const [i, s] of [...ws.sessions().values()].entries()) {
      document.body.append(s.element);
      s.element.getBoundingClientRect = () => ({ left: i * 100, right: i * 100 + 100, top: 0, bottom: 100 }) as DOMRect;
    }
    const focusedBefore = activeTab().focused;
    const event = new KeyboardEvent("keydown", { code: "ArrowLeft", altKey: true, cancelable: true });
    createWindowKeyHandler({ runAction, isDialogOpen: () => false })(event);
    expect(takenAsShortcut(event)).toBe(split);
    expect(activeTab().focused).toBe(split ? "s1" : focusedBefore);
    for (const s of ws.sessions().values()) s.element.remove();
  });

  it("a pane's context menu focuses it and opens at the pointer", () => {
    openTabs(1);
    ws.splitFocusedPane("row");
    tell(ws.session("s1"), "contextMenu", new MouseEvent("contextmenu", { clientX: 10, clientY: 20 }));
    expect(activeTab().focused).toBe("s1");
    expect(getState().contextMenu).toEqual({ x: 10, y: 20, session: "s1" });
  });
});

describe("connections", () => {
  const vault = {
    state: "open" as const,
    encrypted: false,
    error: null,
    connections: [
      { id: "A", name: "  ", host: "build", user: "deploy" },
      { id: "B", name: "NAS", host: "nas" },
    ],
  };

  it("opens a connection in a new tab when no tab is open, even in split mode", () => {
    setState({ vault });
    ws.openConnection("A", "split");
    expect(tabIds()).toEqual(["tab1"]);
    expect(ws.session("s1")!.source).toEqual({ kind: "ssh", connectionId: "A", name: "deploy@build", target: "deploy@build" });
  });

  it("opens a connection beside the focused pane in split mode", () => {
    setState({ vault });
    openTabs(1);
    ws.openConnection("B", "split");
    expect(activeTab().root).toMatchObject({ dir: "row", b: { session: "s2" } });
  });

  it("opens nothing for a connection that is gone", () => {
    setState({ vault });
    ws.openConnection("Z");
    expect(getState().tabs).toEqual([]);
  });
});

describe("closing a busy pane or tab", () => {
  /** Gives each stand-in session its own pty and lets the host report what runs in the foreground. */
  function foreground(programs: Record<string, string | null>) {
    for (const id of Object.keys(programs)) (ws.session(id) as unknown as { pty: number }).pty = Number(id.slice(1));
    host.invoke.mockImplementation(async (command, args) =>
      command === "pty_foreground" ? (programs[`s${args.id as number}`] ?? null) : null,
    );
  }
  const question = (programs: string[], what: "pane" | "tab") => [
    { message: ws.busyCloseMessage(programs, what), title: "Orvane", okLabel: "Close" },
  ];

  it.each([
    ["a busy pane, Cancel", { s1: "sleep" }, false, [["sleep"]], ["s1", "s2"]],
    ["a busy pane, OK", { s1: "sleep" }, true, [["sleep"]], ["s2"]],
    ["an idle pane", { s1: null }, false, [], ["s2"]],
  ] as const)("%s", async (_name, programs, answer, asked, left) => {
    openTabs(1);
    ws.splitFocusedPane("row"); // s1 | s2, focus s2
    ws.focusPane("s1");
    foreground({ s2: null, ...programs });
    confirmAnswer = answer;
    ws.closeFocusedPane();
    await vi.advanceTimersByTimeAsync(0);
    expect(shellOps("confirm")).toEqual(asked.flatMap((p) => question([...p], "pane")));
    expect(paneSessions(activeTab().root)).toEqual(left);
  });

  it("asks before closing a tab when any of its panes is busy, and Cancel keeps it", async () => {
    openTabs(2);
    ws.activateTab("tab1");
    ws.splitFocusedPane("row"); // tab1: s1 | s3
    foreground({ s1: null, s3: "vim" });
    await ws.askCloseTab("tab1");
    expect(shellOps("confirm")).toEqual(question(["vim"], "tab"));
    expect(tabIds()).toEqual(["tab1", "tab2"]);
    confirmAnswer = true;
    await ws.askCloseTab("tab1");
    expect(tabIds()).toEqual(["tab2"]);
  });

  it("closes a busy tab without asking when the setting is off", async () => {
    setState((s) => ({ settings: { ...s.settings, terminal: { ...s.settings.terminal, confirmClose: false } } }));
    openTabs(2);
    foreground({ s1: "sleep" });
    await ws.askCloseTab("tab1");
    expect(shellOps("confirm")).toEqual([]);
    expect(tabIds()).toEqual(["tab2"]);
  });

  it.each([
    [["sleep"], "pane", "“sleep” is still running in this pane. Close it anyway?"],
    [["vim", "top", "vim"], "tab", "“vim” and “top” are still running in this tab. Close it anyway?"],
    [["a", "b", "c"], "tab", "“a”, “b” and “c” are still running in this tab. Close it anyway?"],
    [[""], "pane", "A program is still running in this pane. Close it anyway?"],
  ] as const)("names what runs: %j", (programs, what, message) => {
    expect(ws.busyCloseMessage([...programs], what)).toBe(message);
  });
});

describe("closing the window", () => {
  it("asks with the count for two running terminals, and Cancel keeps everything", async () => {
    openTabs(2);
    await ws.closeWindow();
    expect(shellOps("confirm")).toEqual([{ message: "Close this window and its 2 running terminals?", title: "Orvane", okLabel: "Close" }]);
    expect(shellOps("window.close")).toEqual([]);
    expect(ws.sessions().size).toBe(2);
    expect(ws.session("s1")!.isRunning).toBe(true);
  });

  it("closes after OK and disposes every session", async () => {
    openTabs(2);
    const [s1, s2] = [ws.session("s1")!, ws.session("s2")!];
    confirmAnswer = true;
    await ws.closeWindow();
    expect(shellOps("window.close")).toHaveLength(1);
    expect(s1.disposed && s2.disposed).toBe(true);
  });

  it("does not ask for one running terminal", async () => {
    openTabs(1);
    await ws.closeWindow();
    expect(shellOps("confirm")).toEqual([]);
    expect(shellOps("window.close")).toHaveLength(1);
  });

  it("does not ask when confirmation is switched off", async () => {
    setState((s) => ({ settings: { ...s.settings, terminal: { ...s.settings.terminal, confirmClose: false } } }));
    openTabs(3);
    await ws.closeWindow();
    expect(shellOps("confirm")).toEqual([]);
    expect(shellOps("window.close")).toHaveLength(1);
  });

  it("ignores a second close request during the question", async () => {
    openTabs(2);
    let answer: (ok: boolean) => void = () => {};
    host.shell.mockImplementation((op) => (op === "confirm" ? new Promise((r) => (answer = r as never)) : Promise.resolve(null)));
    const first = ws.closeWindow();
    await ws.closeWindow();
    answer(true);
    await first;
    expect(shellOps("confirm")).toHaveLength(1);
    expect(shellOps("window.close")).toHaveLength(1);
  });
});

describe("tab order", () => {
  it("moves tabs by drop index and ignores unknown ids", () => {
    openTabs(4);
    ws.moveTab("tab1", 2);
    expect(tabIds()).toEqual(["tab2", "tab3", "tab1", "tab4"]);
    const before = getState().tabs;
    ws.moveTab("elsewhere", 0);
    expect(getState().tabs).toBe(before);
  });
});

describe("session restore", () => {
  const saved = () => shellOps("session.save").map((a) => (a as { layout: unknown }).layout);

  it("reopens tabs and splits with their profiles and folders, the focused pane and the active tab", () => {
    const restored = ws.restoreLayout({
      version: 1,
      tabs: [
        { root: { pane: { profile: "pwsh", cwd: "/srv" } }, focused: 0 },
        {
          root: { dir: "column", ratio: 0.3, a: { pane: { profile: "cmd" } }, b: { pane: { profile: "gone", cwd: "/tmp" } } },
          focused: 1,
        },
      ],
      active: 1,
    });
    expect(restored).toBe(true);
    expect(tabIds()).toEqual(["tab1", "tab2"]);
    expect(activeTab()).toMatchObject({ id: "tab2", focused: "s3", root: { kind: "split", dir: "column", ratio: 0.3 } });
    const opened = ["s1", "s2", "s3"].map((id) => ws.session(id)!);
    expect(opened.map((s) => (s.source.kind === "profile" ? s.source.profile.id : s.source.kind))).toEqual(["pwsh", "cmd", "pwsh"]);
    expect(opened.map((s) => s.startDirectory)).toEqual(["/srv", undefined, "/tmp"]);
    // What is kept again is what was restored (the missing profile now reads as the default one).
    expect(ws.currentLayout().tabs[1]).toEqual({
      root: { dir: "column", ratio: 0.3, a: { pane: { profile: "cmd" } }, b: { pane: { profile: "pwsh", cwd: "/tmp" } } },
      focused: 1,
    });
  });

  it("sends the layout once it rests, nothing while the window closes, and null when switched off", async () => {
    openTabs(1);
    const stop = keeper.keepSession();
    await vi.advanceTimersByTimeAsync(0);
    ws.splitFocusedPane("row");
    ws.splitFocusedPane("column");
    await vi.advanceTimersByTimeAsync(keeper.SESSION_SAVE_DELAY_MS);
    expect(saved().map((l) => (l as { tabs: unknown[] }).tabs.length)).toEqual([1, 1]);
    expect(JSON.stringify(saved().at(-1))).toContain('"dir":"column"');

    setState((s) => ({ settings: { ...s.settings, terminal: { ...s.settings.terminal, restoreSession: false } } }));
    await vi.advanceTimersByTimeAsync(keeper.SESSION_SAVE_DELAY_MS);
    expect(saved().at(-1)).toBeNull();

    setState((s) => ({ settings: { ...s.settings, terminal: { ...s.settings.terminal, restoreSession: true } } }));
    const before = saved().length;
    await ws.closeWindow(true);
    await vi.advanceTimersByTimeAsync(keeper.SESSION_SAVE_DELAY_MS);
    expect(saved()).toHaveLength(before);
    stop();
  });

  it("asks now and then where shells that never report their folder are, and keeps a new one", async () => {
    openTabs(1);
    const stop = keeper.keepSession();
    await vi.advanceTimersByTimeAsync(keeper.SESSION_SAVE_DELAY_MS);
    const s1 = ws.session("s1") as unknown as {
      seenFolder?: string;
      refreshFolder: ReturnType<typeof vi.fn<() => Promise<boolean>>>;
    };
    s1.refreshFolder.mockImplementation(() => {
      s1.seenFolder = "/srv/www";
      return Promise.resolve(true);
    });
    await vi.advanceTimersByTimeAsync(keeper.FOLDER_CHECK_MS + keeper.SESSION_SAVE_DELAY_MS);
    expect(JSON.stringify(saved().at(-1))).toContain('"cwd":"/srv/www"');
    stop();
  });

  it("restores only a usable layout, and only when the settings allow it", async () => {
    const layout = { version: 1, tabs: [{ root: { pane: { profile: "cmd" } }, focused: 0 }], active: 0 };
    expect(await keeper.savedLayout(Promise.resolve(layout))).toEqual(layout);
    expect(await keeper.savedLayout(Promise.resolve({ version: 1, tabs: [] }))).toBeNull();
    setState((s) => ({ settings: { ...s.settings, terminal: { ...s.settings.terminal, restoreSession: false } } }));
    expect(await keeper.savedLayout(Promise.resolve(layout))).toBeNull();
  });
});
