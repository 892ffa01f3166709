// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { channelId, installFakeHost, removeFakeHost } from "../testing/fakeHost";
import {
  confirm,
  connectionLaunch,
  currentWindow,
  errorText,
  invoke,
  listen,
  ptyResize,
  readClipboard,
  readPrimary,
  resetCurrentWindow,
  spawnPty,
  writeClipboard,
  writePrimary,
} from ".";

afterEach(() => {
  removeFakeHost();
  resetCurrentWindow();
});

describe("errorText", () => {
  it.each([
    ["a string unchanged", "The terminal has closed.", "The terminal has closed."],
    ["an error's message", new Error("boom"), "boom"],
    ["an object with a message", { message: "nope" }, "nope"],
    ["a number as text", 42, "42"],
    ["null as text", null, "null"],
  ])("gives %s", (_name, error, expected) => {
    expect(errorText(error)).toBe(expected);
  });
});

describe("bridge module against the host", () => {
  it("sends named arguments in one object and passes the error string through", async () => {
    const host = installFakeHost((command) => {
      if (command === "pty_resize") throw "The terminal has closed.";
      return null;
    });
    await connectionLaunch("ID-1", 80, 24, true);
    expect(host.invoke).toHaveBeenCalledWith("connection_launch", { id: "ID-1", cols: 80, rows: 24, keepAlive: true });
    await expect(ptyResize(3, 100, 30)).rejects.toBe("The terminal has closed.");
    expect(host.invoke).toHaveBeenLastCalledWith("pty_resize", { id: 3, cols: 100, rows: 30 });
  });

  it("spawns with two channels and holds each output batch until the handler settles", async () => {
    const host = installFakeHost((command) => (command === "pty_spawn" ? 7 : null));
    const spec = { command: "/bin/sh", args: [], env: {}, cwd: null, cols: 80, rows: 24 };
    const releases: (() => void)[] = [];
    const received: string[] = [];
    const exits: number[] = [];
    const pty = await spawnPty(
      spec,
      (bytes) => {
        received.push(typeof bytes === "string" ? bytes : new TextDecoder().decode(bytes));
        return new Promise<void>((resolve) => releases.push(resolve));
      },
      (code) => exits.push(code),
    );
    expect(pty.id).toBe(7);
    const args = host.invoke.mock.calls[0][1];
    expect(args.spec).toEqual(spec);
    const data = channelId(args.onData);
    const exit = channelId(args.onExit);
    expect(data).not.toBe(exit);

    let consumed = false;
    void Promise.resolve(host.send(data, new TextEncoder().encode("hello"))).then(() => (consumed = true));
    await Promise.resolve();
    await Promise.resolve();
    expect(received).toEqual(["hello"]);
    expect(consumed).toBe(false);
    releases[0]();
    await vi.waitFor(() => expect(consumed).toBe(true));

    // Output the host found to be UTF-8 text arrives as a string, unconverted.
    void host.send(data, "wörld\r\n");
    await Promise.resolve();
    expect(received).toEqual(["hello", "wörld\r\n"]);
    releases[1]();

    await host.send(exit, 3);
    expect(exits).toEqual([3]);
    expect(host.openChannels()).not.toContain(exit);
    pty.close();
    expect(host.openChannels()).toEqual([]);
  });

  it("closes both channels when the spawn fails", async () => {
    const host = installFakeHost(() => {
      throw "Couldn't start nothing: not found";
    });
    await expect(spawnPty({ command: "x", args: [], env: {}, cwd: null, cols: 1, rows: 1 }, () => {}, () => {})).rejects.toBe(
      "Couldn't start nothing: not found",
    );
    expect(host.openChannels()).toEqual([]);
  });

  it("delivers event payloads alone and unsubscribes", () => {
    const host = installFakeHost();
    const seen: unknown[] = [];
    const stop = listen("vault-changed", (p) => seen.push(p));
    host.emit("vault-changed", { state: "open" });
    stop();
    host.emit("vault-changed", { state: "locked" });
    expect(seen).toEqual([{ state: "open" }]);
  });

  it("maps the shell facilities", async () => {
    const host = installFakeHost();
    host.shell.mockImplementation(async (op) => (op === "confirm" ? true : op === "window.isMaximized" ? true : null));
    expect(await readClipboard()).toBe("");
    await writeClipboard("");
    expect(host.shell).not.toHaveBeenCalledWith("clipboardWrite", expect.anything());
    await writeClipboard("x");
    expect(host.shell).toHaveBeenCalledWith("clipboardWrite", { text: "x" });
    expect(await readPrimary()).toBe("");
    await writePrimary("");
    expect(host.shell).not.toHaveBeenCalledWith("primaryWrite", expect.anything());
    await writePrimary("a\nb");
    expect(host.shell).toHaveBeenCalledWith("primaryWrite", { text: "a\nb" });
    expect(await confirm("Sure?")).toBe(true);
    expect(host.shell).toHaveBeenCalledWith("confirm", { message: "Sure?", title: "Orvane", okLabel: "OK" });
    const win = currentWindow();
    expect(win.label).toBe("main");
    expect(await win.isMaximized()).toBe(true);
    await win.setTitle("t — Orvane");
    expect(host.shell).toHaveBeenCalledWith("window.setTitle", { title: "t — Orvane" });
    const closes: number[] = [];
    win.onCloseRequested(() => closes.push(1));
    host.emit("window-close-requested", undefined);
    expect(closes).toEqual([1]);
  });
});

describe("preview backend", () => {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it("keeps settings in local storage across a reload", async () => {
    expect(await invoke("settings_load")).toBeNull();
    await invoke("settings_save", { json: '{"version":1}' });
    expect(localStorage.getItem("orvane-mock-settings")).toBe('{"version":1}');
    expect(await invoke("settings_load")).toBe('{"version":1}');
  });

  it("lists five profiles and a three-connection encrypted vault", async () => {
    const profiles = await invoke<{ id: string }[]>("list_profiles");
    expect(profiles.map((p) => p.id)).toEqual(["pwsh", "powershell", "cmd", "wsl:Ubuntu", "gitbash"]);
    const vault = await invoke<{ state: string; encrypted: boolean; connections: unknown[] }>("vault_snapshot");
    expect(vault).toMatchObject({ state: "unlocked", encrypted: true });
    expect(vault.connections).toHaveLength(3);
  });

  it("gives a saved new connection an upper-case id and tells subscribers", async () => {
    const seen: { connections: { id: string }[] }[] = [];
    const stop = listen<{ connections: { id: string }[] }>("vault-changed", (v) => seen.push(v));
    const saved = await invoke<{ id: string }>("vault_save", { connection: { id: "", name: "new", host: "h" } });
    stop();
    expect(saved.id).toMatch(/^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/);
    expect(seen[0].connections.map((c) => c.id)).toContain(saved.id);
  });

  it("runs the simulated shell through spawnPty", async () => {
    let text = "";
    const exits: number[] = [];
    const pty = await spawnPty(
      { command: "pwsh.exe", args: [], env: {}, cwd: null, cols: 80, rows: 24 },
      (bytes) => {
        text += typeof bytes === "string" ? bytes : new TextDecoder().decode(bytes);
      },
      (code) => exits.push(code),
    );
    expect(text).toBe("");
    await vi.advanceTimersByTimeAsync(120);
    expect(text).toContain("preview");
    await invoke("pty_write", { id: pty.id, data: "echo hi there\r" });
    expect(text).toContain("\r\nhi there\r\n");
    await invoke("pty_write", { id: pty.id, data: "exit\r" });
    await vi.advanceTimersByTimeAsync(1);
    expect(exits).toEqual([0]);
    await expect(invoke("pty_write", { id: pty.id, data: "x" })).rejects.toBe("The terminal has closed.");
  });
});
