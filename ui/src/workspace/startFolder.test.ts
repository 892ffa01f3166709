// @vitest-environment jsdom
// A new tab's or window's shell starts where the focused pane's shell works, as its OSC 7 reports it.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ShellProfile } from "../core/types";
import { getState, initialState, setState } from "../store/store";
import { channelId, installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import { stubMatchMedia } from "../testing/pageStubs";
import type { TerminalSession } from "../terminal/TerminalSession";
import { runAction } from "./actions";
import * as ws from "./workspace";

const bash: ShellProfile = { id: "bash", name: "Bash", command: "/bin/bash", args: [], env: {}, kind: "bash" };
const zsh: ShellProfile = { id: "zsh", name: "Zsh", command: "/bin/zsh", args: [], env: {}, kind: "zsh" };
const ubuntu: ShellProfile = { id: "wsl:Ubuntu", name: "Ubuntu", command: "wsl.exe", args: ["-d", "Ubuntu"], env: {}, kind: "wsl" };
const debian: ShellProfile = { id: "wsl:Debian", name: "Debian", command: "wsl.exe", args: ["-d", "Debian"], env: {}, kind: "wsl" };

let host: FakeHost;
let outputs: number[];

beforeEach(() => {
  stubMatchMedia();
  globalThis.requestAnimationFrame = (fn: FrameRequestCallback) => setTimeout(() => fn(0), 0);
  globalThis.cancelAnimationFrame = (id: number) => clearTimeout(id);
  ws.resetWorkspace();
  outputs = [];
  setState({ ...initialState(), profiles: [bash, zsh, ubuntu, debian] }, true);
  setState((s) => ({ settings: { ...s.settings, terminal: { ...s.settings.terminal, defaultProfile: "bash" } } }));
  host = installFakeHost((command, args) => {
    if (command === "pty_spawn") {
      outputs.push(channelId(args.onData));
      return outputs.length;
    }
    if (command === "connection_launch") return { command: "ssh", args: ["box"], env: {}, cwd: null, cols: 80, rows: 24 };
    return null;
  });
});

afterEach(() => {
  ws.resetWorkspace();
  removeFakeHost();
  document.body.innerHTML = "";
});

/** Shows the focused session in the page, which starts its process. */
async function shown(): Promise<TerminalSession> {
  const s = ws.focusedSession()!;
  const container = document.createElement("div");
  document.body.appendChild(container);
  s.attach(container);
  for (let i = 0; i < 5; i++) await Promise.resolve();
  return s;
}

async function print(s: TerminalSession, text: string) {
  await host.send(outputs.at(-1)!, new TextEncoder().encode(text));
  await new Promise<void>((resolve) => s.term.write("", resolve));
}

const windowsAsked = () => host.invoke.mock.calls.filter(([c]) => c === "new_window").map(([, a]) => a);

const spawnedFolders = () =>
  host.invoke.mock.calls.filter(([c]) => c === "pty_spawn").map(([, a]) => (a.spec as { cwd: string | null }).cwd);

describe("a new tab's folder", () => {
  it("is the focused pane's folder from OSC 7", async () => {
    runAction("newTab");
    const first = await shown();
    await print(first, "\x1b]7;file://box/tmp/x\x07");
    expect(first.cwd).toBe("/tmp/x");
    runAction("newTab");
    await shown();
    expect(spawnedFolders()).toEqual([null, "/tmp/x"]);
    // A tab of another local shell starts there too.
    ws.openProfileTab("zsh");
    await shown();
    expect(spawnedFolders().at(-1)).toBe("/tmp/x");
  });

  it("is the home folder when the focused pane is an SSH session", async () => {
    setState({ vault: { state: "unlocked", encrypted: false, connections: [{ id: "c1", host: "box" }], error: null } });
    ws.openConnection("c1");
    const remote = await shown();
    expect(remote.isSsh).toBe(true);
    // The remote shell reports a folder of the other computer.
    await print(remote, "\x1b]7;file://box/srv/app\x07");
    expect(remote.cwd).toBe("/srv/app");
    runAction("newTab");
    await shown();
    // The SSH session's own process, then the new tab's shell, both without a folder.
    expect(spawnedFolders()).toEqual([null, null]);
    expect(ws.focusedSession()!.startCwd).toBeUndefined();
    expect(getState().tabs).toHaveLength(2);
  });

  it("is the home folder when no folder is known", async () => {
    runAction("newTab");
    await shown();
    runAction("newTab");
    await shown();
    expect(spawnedFolders()).toEqual([null, null]);
  });

  it("stays within one WSL distribution", async () => {
    ws.openProfileTab("wsl:Ubuntu");
    const first = await shown();
    await print(first, "\x1b]7;file://box/home/me\x07");
    runAction("newTab");
    await shown();
    ws.openProfileTab("wsl:Debian");
    await shown();
    ws.activateTab(getState().tabs[0].id);
    ws.openProfileTab("wsl:Ubuntu");
    await shown();
    expect(spawnedFolders()).toEqual([null, null, null, "/home/me"]);
  });
});

describe("a new window's folder", () => {
  it("is the focused pane's folder from OSC 7, and the home folder from an SSH session", async () => {
    runAction("newWindow");
    runAction("newTab");
    const local = await shown();
    await print(local, "\x1b]7;file://box/tmp/x\x07");
    runAction("newWindow");
    setState({ vault: { state: "unlocked", encrypted: false, connections: [{ id: "c1", host: "box" }], error: null } });
    ws.openConnection("c1");
    const remote = await shown();
    await print(remote, "\x1b]7;file://box/srv/app\x07");
    runAction("newWindow");
    for (let i = 0; i < 5; i++) await Promise.resolve();
    expect(windowsAsked()).toEqual([{}, { cwd: "/tmp/x" }, {}]);
  });
});
