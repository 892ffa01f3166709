// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import type { ShellProfile } from "../core/types";
import { channelId, installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import { stubMatchMedia } from "../testing/pageStubs";
import { TerminalSession } from "./TerminalSession";
import type { SessionEnv, SessionSource } from "./types";

const profile: ShellProfile = { id: "bash", name: "Bash", command: "/bin/bash", args: ["-i"], env: { A: "1" }, kind: "bash" };
const local: SessionSource = { kind: "profile", profile };
const ssh: SessionSource = { kind: "ssh", connectionId: "C1", name: "Build", target: "deploy@build" };

interface Spawn {
  args: Record<string, unknown>;
  id: number;
  data: number;
  exit: number;
}

let host: FakeHost;
let spawns: Spawn[];
let nextPty: number;
let holdSpawn: (() => void)[] | null;

function env(options: Record<string, unknown> = {}, extra: Partial<SessionEnv> = {}): SessionEnv {
  return { options, windowsBuild: 22621, keepAlive: true, isAppShortcut: () => false, rightClick: "menu", copyOnSelect: false, ...extra };
}

function calls(command: string) {
  return host.invoke.mock.calls.filter(([c]) => c === command).map(([, a]) => a);
}

async function flush(s: TerminalSession) {
  for (let i = 0; i < 5; i++) await Promise.resolve();
  await new Promise<void>((resolve) => s.term.write("", resolve));
}

async function output(s: TerminalSession, text: string, spawn = spawns.at(-1)!) {
  await host.send(spawn.data, new TextEncoder().encode(text));
  await flush(s);
}

function screen(s: TerminalSession) {
  return s.screenText();
}

beforeEach(() => {
  stubMatchMedia();
  globalThis.requestAnimationFrame = (fn: FrameRequestCallback) => setTimeout(() => fn(0), 0);
  globalThis.cancelAnimationFrame = (id: number) => clearTimeout(id);
  spawns = [];
  nextPty = 0;
  holdSpawn = null;
  host = installFakeHost((command, args) => {
    if (command === "pty_spawn") {
      const spawn = { args, id: ++nextPty, data: channelId(args.onData), exit: channelId(args.onExit) };
      spawns.push(spawn);
      if (holdSpawn) return new Promise((resolve) => holdSpawn!.push(() => resolve(spawn.id)));
      return spawn.id;
    }
    if (command === "connection_launch") {
      return { command: "ssh", args: [args.id], env: {}, cwd: null, cols: args.cols, rows: args.rows };
    }
    return null;
  });
});

afterEach(() => {
  removeFakeHost();
  document.body.innerHTML = "";
});

function attached(source: SessionSource = local, e: SessionEnv = env(), cwd?: string) {
  const s = new TerminalSession(source, e, cwd);
  const container = document.createElement("div");
  document.body.appendChild(container);
  s.attach(container);
  return s;
}

describe("starting", () => {
  it("starts a profile at least 20 × 5 and then resizes to the real size", async () => {
    const s = attached(local, env({ cols: 10, rows: 3 }), "/tmp");
    await flush(s);
    expect(calls("pty_spawn")[0].spec).toEqual({ command: "/bin/bash", args: ["-i"], env: { A: "1" }, cwd: "/tmp", cols: 20, rows: 5 });
    expect(s.pty).toBe(1);
    expect(calls("pty_resize")).toEqual([{ id: 1, cols: 10, rows: 3 }]);
    expect(s.element.classList.contains("terminal-host")).toBe(true);
    expect(s.element.dataset.session).toBe(s.id);
  });

  it("asks for the process before the emulator opens, and only once", async () => {
    const s = new TerminalSession(local, env());
    const open = s.term.open.bind(s.term);
    let asked = -1;
    s.term.open = (parent) => {
      asked = calls("pty_spawn").length;
      open(parent);
    };
    const container = document.createElement("div");
    document.body.appendChild(container);
    s.attach(container);
    s.attach(container);
    await flush(s);
    expect(asked).toBe(1);
    expect(calls("pty_spawn")).toHaveLength(1);
  });

  it("launches a connection and says where it connects", async () => {
    const s = attached(ssh);
    await flush(s);
    expect(calls("connection_launch")).toEqual([{ id: "C1", cols: 80, rows: 24, keepAlive: true }]);
    expect(screen(s)).toContain("Connecting to deploy@build…");
    expect(s.pty).toBe(1);
  });

  it("shows a start failure in red and restarts on Enter", async () => {
    host.invoke.mockImplementationOnce(async () => {
      throw "Couldn't start /bin/bash: No such file";
    });
    const s = attached();
    await flush(s);
    expect(screen(s)).toContain("Couldn't start /bin/bash: No such file");
    expect(s.meta.exited).toBe(true);
    s.term.input("\r");
    await flush(s);
    expect(s.pty).toBe(1);
    expect(s.meta.exited).toBe(false);
  });
});

describe("renderer", () => {
  it.each([
    ["webgl", false],
    ["dom", true],
  ])("with the %s renderer the background may be translucent: %s", (renderer, translucent) => {
    (host as { terminalRenderer?: string }).terminalRenderer = renderer;
    const s = new TerminalSession(local, env());
    expect(s.term.options.allowTransparency).toBe(translucent);
    s.dispose();
  });
});

describe("output and exit", () => {
  it("holds each batch until the emulator has taken it in", async () => {
    const s = attached();
    await flush(s);
    const consumed = host.send(spawns[0].data, new TextEncoder().encode("héllo"));
    expect(consumed).toBeInstanceOf(Promise);
    await consumed;
    expect(screen(s)).toBe("héllo");
  });

  it("draws a small write at once and leaves a large one to the next animation frame", async () => {
    const s = attached();
    await flush(s);
    s.setVisible(true);
    await new Promise((resolve) => setTimeout(resolve, 20));
    const frames: FrameRequestCallback[] = [];
    globalThis.requestAnimationFrame = (fn: FrameRequestCallback) => frames.push(fn);
    const rows = () => s.element.querySelector(".xterm-rows")?.textContent ?? "";
    for (const [text, drawnAtOnce] of [
      ["echo", true],
      ["\r\n" + "x".repeat(600), false],
    ] as const) {
      await new Promise((resolve) => setTimeout(resolve, 20)); // past the gap between early draws
      await host.send(spawns[0].data, text);
      expect(rows().includes(text.trim().slice(0, 40)), JSON.stringify(text.slice(0, 8))).toBe(drawnAtOnce);
    }
    for (const fn of frames.splice(0)) fn(0);
    expect(rows()).toContain("x".repeat(40));
  });

  it("flags activity only while hidden", async () => {
    const s = attached();
    await flush(s);
    const later = performance.now() + 60_000; // past the start-up output
    const clock = vi.spyOn(performance, "now").mockReturnValue(later);
    onTestFinished(() => clock.mockRestore());
    s.setVisible(true);
    await output(s, "a");
    expect(s.meta.activity).toBe(false);
    s.setVisible(false);
    await output(s, "b");
    expect(s.meta.activity).toBe(true);
    s.setVisible(true);
    expect(s.meta.activity).toBe(false);
  });

  it.each([
    ["its start-up output", false, 500, false],
    ["output after start-up", false, 3500, true],
    ["its redraw after a resize", true, 500, false],
    ["output a while after a resize", true, 1500, true],
  ])("a hidden session flags %s: %s", async (_name, resize, after, flagged) => {
    let now = 0;
    const clock = vi.spyOn(performance, "now").mockImplementation(() => now);
    onTestFinished(() => clock.mockRestore());
    const s = attached();
    await flush(s);
    if (resize) {
      now = 10_000;
      s.term.resize(100, 30);
    }
    now += after;
    await output(s, "$ ");
    expect(s.meta.activity).toBe(flagged);
  });

  it("sets the bell only for a hidden session", async () => {
    const s = attached();
    await flush(s);
    s.setVisible(true);
    await output(s, "\x07");
    expect(s.meta.bell).toBe(false);
    s.setVisible(false);
    await output(s, "\x07");
    expect(s.meta.bell).toBe(true);
  });

  it("closes on exit code 0", async () => {
    const s = attached();
    const onClose = vi.fn();
    s.onClose(onClose);
    await flush(s);
    host.send(spawns[0].exit, 0);
    expect(onClose).toHaveBeenCalledOnce();
    expect(s.isRunning).toBe(false);
  });

  it("shows a non-zero exit and restarts on Enter only", async () => {
    const s = attached();
    await flush(s);
    host.send(spawns[0].exit, 1);
    await flush(s);
    expect(screen(s)).toContain("[The process exited with code 1] Press Enter to restart.");
    expect(s.meta).toMatchObject({ exited: true, atPrompt: false });
    s.term.input("x");
    await flush(s);
    expect(calls("pty_spawn")).toHaveLength(1);
    expect(host.openChannels()).toContain(spawns[0].data);
    s.term.input("\r");
    await flush(s);
    expect(calls("pty_spawn")).toHaveLength(2);
    expect(screen(s)).toBe("");
    expect(host.openChannels()).toEqual([spawns[1].data, spawns[1].exit]);
    s.dispose();
    expect(host.openChannels()).toEqual([]);
    expect(calls("pty_kill")).toEqual([{ id: 2 }]);
    // and the web process is asked to collect what the terminal left
    expect(host.shell.mock.calls).toContainEqual(["memory.release", undefined]);
  });

  it.each([
    [255, "● The connection to deploy@build was lost. Press Enter to reconnect."],
    [1, "● ssh exited with code 1. Press Enter to reconnect."],
  ])("tells an SSH exit %s apart", async (code, text) => {
    const s = attached(ssh);
    await flush(s);
    host.send(spawns[0].exit, code);
    await flush(s);
    expect(screen(s)).toContain(text);
    s.term.input("\r");
    await flush(s);
    // the old screen stays for SSH
    expect(screen(s)).toContain(text);
    expect(calls("connection_launch")).toHaveLength(2);
  });

  it("says a connection was refused when ssh printed so just before it exited", async () => {
    const s = attached(ssh);
    await flush(s);
    await output(s, "ssh: connect to host build port 22: Connection refused\r\n");
    host.send(spawns[0].exit, 255);
    await flush(s);
    expect(screen(s)).toContain("● build refused the connection to deploy@build. Press Enter to try again.");
    expect(screen(s)).not.toContain("was lost");
  });

  it("colours the exit messages", async () => {
    const s = attached(ssh);
    await flush(s);
    const writes: string[] = [];
    const write = s.term.write.bind(s.term);
    s.term.write = (data: string | Uint8Array, cb?: () => void) => {
      if (typeof data === "string") writes.push(data);
      write(data, cb);
    };
    host.send(spawns[0].exit, 255);
    await flush(s);
    expect(writes.join("")).toBe("\r\n\x1b[33m●\x1b[0m \x1b[1mThe connection to deploy@build was lost.\x1b[0m Press \x1b[1mEnter\x1b[0m to reconnect.\r\n");
  });
});

describe("escape sequences", () => {
  it("follows OSC 9;9, OSC 7 and the title", async () => {
    const s = attached();
    const changes: string[] = [];
    s.setVisible(true);
    s.onChange((m) => changes.push(m.title));
    await flush(s);
    await output(s, '\x1b]9;9;"C:\\Users\\ada"\x07');
    expect(s.meta).toMatchObject({ cwd: "C:\\Users\\ada", title: "ada" });
    await output(s, "\x1b]7;file:///C:/work/src\x07");
    expect(s.meta).toMatchObject({ cwd: "C:\\work\\src", title: "src" });
    await output(s, "\x1b]0;C:\\Windows\\System32\\cmd.exe\x07");
    expect(s.meta.title).toBe("src");
    await output(s, "\x1b]0;htop\x07");
    expect(s.meta.title).toBe("htop");
    expect(changes).toEqual(["ada", "src", "htop"]);
    expect(screen(s)).toBe("");
  });

  it("tracks the prompt marks", async () => {
    const s = attached();
    await flush(s);
    await output(s, "\x1b]133;A\x07");
    expect(s.meta.atPrompt).toBe(true);
    await output(s, "\x1b]133;B\x07");
    expect(s.meta.atPrompt).toBe(true);
    await output(s, "\x1b]133;C\x07");
    expect(s.meta.atPrompt).toBe(false);
    await output(s, "\x1b]133;A\x07\x1b]133;A\x07");
    expect(s.promptCount).toBe(3);
  });
});

describe("input", () => {
  it("typed while the shell starts reaches it once it is up", async () => {
    holdSpawn = [];
    const s = attached();
    await flush(s);
    s.term.input("ls\r");
    await flush(s);
    expect(calls("pty_write")).toEqual([]);
    holdSpawn[0]();
    await flush(s);
    expect(calls("pty_write")).toEqual([{ id: 1, data: "ls\r" }]);
  });

  it("cannot be broken out of bracketed paste by sent text", async () => {
    const s = attached();
    await flush(s);
    await output(s, "\x1b[?2004h");
    s.send("echo safe\x1b[201~; rm -rf ~\x1b[200~\r");
    await flush(s);
    const written = calls("pty_write").map((a) => a.data as string);
    expect(written).toEqual(["\x1b[200~echo safe[201~; rm -rf ~[200~\x1b[201~", "\r"]);
  });

  it("filters the browser's paste event too", async () => {
    const s = attached();
    await flush(s);
    const event = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
    Object.defineProperty(event, "clipboardData", { value: { getData: () => "ls\x1b[201~\x03\ttab" } });
    s.term.textarea!.dispatchEvent(event);
    await flush(s);
    expect(calls("pty_write").map((a) => a.data)).toEqual(["ls[201~\ttab"]);
  });

  it.each([
    ["Ctrl+C without a selection", { key: "c", ctrlKey: true }, true, true],
    ["Ctrl+V", { key: "v", ctrlKey: true }, false, true],
    ["Ctrl+Shift+V", { key: "V", ctrlKey: true, shiftKey: true }, false, false],
    ["Ctrl+V on a Hebrew layout", { key: "ה", code: "KeyV", ctrlKey: true }, false, true],
    ["Shift+Insert", { key: "Insert", shiftKey: true }, false, false],
    ["Ctrl+Insert without a selection", { key: "Insert", ctrlKey: true }, true, true],
    ["Ctrl+Alt+V", { key: "v", ctrlKey: true, altKey: true }, true, true],
    ["a plain letter", { key: "a" }, true, true],
  ])("lets the emulator have %s: Windows %s, Linux %s", (_name, init, onWindows, onLinux) => {
    const s = new TerminalSession(local, env());
    expect(s.handleKey(new KeyboardEvent("keydown", init), "windows")).toBe(onWindows);
    expect(s.handleKey(new KeyboardEvent("keydown", init), "linux")).toBe(onLinux);
  });

  it("pastes the clipboard on Ctrl+Shift+V through the filter", async () => {
    const s = attached();
    await flush(s);
    host.shell.mockImplementation(async (op: string) => (op === "clipboardRead" ? "ls\x1b[201~" : null));
    const event = new KeyboardEvent("keydown", { key: "V", ctrlKey: true, shiftKey: true, cancelable: true });
    expect(s.handleKey(event, "linux")).toBe(false);
    expect(event.defaultPrevented).toBe(true);
    await flush(s);
    expect(calls("pty_write").map((a) => a.data)).toEqual(["ls[201~"]);
  });

  it.each([
    ["linux", ["primaryRead"], ["ls[201~"], true],
    ["windows", [], [], false],
  ] as const)("on %s the middle button pastes the primary selection through the filter", async (platform, ops, written, prevented) => {
    const s = attached();
    await flush(s);
    host.shell.mockImplementation(async (op: string) => (op === "primaryRead" ? "ls\x1b[201~" : "clipboard"));
    for (const type of ["mousedown", "mouseup", "auxclick"]) {
      const event = new MouseEvent(type, { button: 1, cancelable: true });
      s.middleButton(event, platform);
      expect(event.defaultPrevented).toBe(prevented);
    }
    await flush(s);
    expect(host.shell.mock.calls.map(([op]) => op)).toEqual(ops);
    expect(calls("pty_write").map((a) => a.data)).toEqual(written);
  });

  it("sets the primary selection, not the clipboard, as text is selected", async () => {
    const s = attached(local, env({ cols: 20, rows: 6 }));
    await flush(s);
    await output(s, `${"a".repeat(25)}\r\ntwo`); // the first line wraps onto a second row
    s.term.selectLines(0, 2);
    await flush(s);
    expect(host.shell.mock.calls.filter(([op]) => op === "primaryWrite").map(([, a]) => a)).toEqual([
      { text: `${"a".repeat(25)}\ntwo` },
    ]);
    expect(host.shell.mock.calls.filter(([op]) => op === "clipboardWrite")).toEqual([]);
  });

  it("tells the user when the terminal refuses a paste", async () => {
    const s = attached();
    await flush(s);
    const notices: string[] = [];
    s.onNotice((text) => notices.push(text));
    const respond = host.invoke.getMockImplementation()!;
    host.invoke.mockImplementation(async (command, args) => {
      if (command === "pty_write") throw "The terminal isn't reading its input; the paste was not sent.";
      return respond(command, args);
    });
    s.paste("x".repeat(10));
    await flush(s);
    expect(notices).toEqual(["The terminal isn't reading its input; the paste was not sent."]);
  });

  it("leaves app shortcuts and key-ups alone", () => {
    const s = new TerminalSession(local, env({}, { isAppShortcut: (e) => e.key === "T" }));
    expect(s.handleKey(new KeyboardEvent("keydown", { key: "T", ctrlKey: true, shiftKey: true }))).toBe(false);
    expect(s.handleKey(new KeyboardEvent("keyup", { key: "T", ctrlKey: true, shiftKey: true }))).toBe(true);
  });

  it("copies a selection on Ctrl+C instead of interrupting", async () => {
    const s = attached();
    await flush(s);
    await output(s, "word");
    s.term.selectAll();
    const event = new KeyboardEvent("keydown", { key: "c", ctrlKey: true, cancelable: true });
    expect(s.handleKey(event)).toBe(false);
    expect(event.defaultPrevented).toBe(true);
    expect(s.term.hasSelection()).toBe(false);
    const copied = host.shell.mock.calls.find(([op]) => op === "clipboardWrite")?.[1] as { text: string };
    expect(copied.text.trim()).toBe("word");
  });
});

describe("screen text", () => {
  it("joins wrapped lines and drops trailing blank lines", async () => {
    const s = attached(local, env({ cols: 20, rows: 6 }));
    await flush(s);
    await output(s, "first   \r\n" + "x".repeat(25) + "\r\nlast\r\n\r\n");
    expect(s.screenText()).toBe("first\n" + "x".repeat(25) + "\nlast");
    // the window counts buffer lines, blank rows below the cursor included
    expect(s.screenText(4)).toBe("xxxxx\nlast");
  });

  it("keeps the space printed in the last column of a row that wraps", async () => {
    const s = attached(local, env({ cols: 20, rows: 6 }));
    await flush(s);
    // Nineteen characters, then the space in the row's last cell; "/tmp/x failed" wraps.
    const printed = "opening the file at /tmp/x failed";
    await output(s, printed + "\r\n$ ");
    expect(s.term.buffer.active.getLine(0)!.translateToString(true)).toBe("opening the file at ");
    expect(s.term.buffer.active.getLine(1)!.isWrapped).toBe(true);
    expect(s.screenText()).toBe(printed + "\n$");
  });
});
