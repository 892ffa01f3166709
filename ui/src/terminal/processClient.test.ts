// @vitest-environment jsdom
// The process client through the real bridge against a fake host.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { INPUT_NOT_STARTED, PENDING_INPUT_LIMIT, ProcessClient, type OutputSink, type ProcessTarget } from "../core/processClient";
import { channelId, installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import { bridgeProcessHost } from "./hostProcess";

const shell: ProcessTarget = { kind: "command", command: "/bin/sh", args: ["-i"], env: {}, cwd: "/tmp" };

interface Spawn {
  id: number;
  data: number;
  exit: number;
}

let host: FakeHost;
let spawns: Spawn[];
/** While set, each spawn waits here for its answer; call an entry with false to fail it. */
let heldSpawns: ((ok?: boolean) => void)[] | null;
let received: string[];
let clients: ProcessClient[];

const text = (data: Uint8Array | string) => (typeof data === "string" ? data : new TextDecoder().decode(data));
const calls = (command: string) => host.invoke.mock.calls.filter(([c]) => c === command).map(([, a]) => a);
const written = () => calls("pty_write").map((a) => `${String(a.id)}:${short(a.data as string)}`);
const short = (data: string) => (data.length > 16 ? `${data[0]}×${data.length}` : data);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function client(sink: OutputSink = (data) => void received.push(text(data))): ProcessClient {
  const c = new ProcessClient(bridgeProcessHost, sink);
  clients.push(c);
  return c;
}

/** A sink that holds each batch until the test releases it. */
function holdingSink() {
  const releases: (() => void)[] = [];
  const sink: OutputSink = (data) => {
    received.push(text(data));
    return new Promise<void>((resolve) => releases.push(resolve));
  };
  return { sink, releases };
}

/** Whether the host's delivery of a batch has been acknowledged, as it settles. */
function acknowledged(delivery: unknown): () => boolean {
  let done = false;
  void Promise.resolve(delivery).then(() => (done = true));
  return () => done;
}

beforeEach(() => {
  spawns = [];
  heldSpawns = null;
  received = [];
  clients = [];
  let nextPty = 0;
  host = installFakeHost((command, args) => {
    if (command !== "pty_spawn") return null;
    const spawn = { id: ++nextPty, data: channelId(args.onData), exit: channelId(args.onExit) };
    spawns.push(spawn);
    if (!heldSpawns) return spawn.id;
    return new Promise((resolve, reject) =>
      heldSpawns!.push((ok = true) => (ok ? resolve(spawn.id) : reject("Couldn't start /bin/sh: No such file"))),
    );
  });
});

afterEach(() => {
  for (const c of clients) c.dispose();
  removeFakeHost();
});

describe("a running process", () => {
  it("gets input and sizes in order and acknowledges each batch only once the sink has taken it", async () => {
    const { sink, releases } = holdingSink();
    const c = client(sink);
    c.start(shell, 10, 3);
    await settle();
    expect(calls("pty_spawn")[0].spec).toEqual({ command: "/bin/sh", args: ["-i"], env: {}, cwd: "/tmp", cols: 20, rows: 5 });
    expect(c.state).toBe("running");
    c.write("a");
    c.resize(10, 3); // what it was last given: not sent again
    c.resize(90, 30);
    c.write("b");
    await settle();
    expect(written()).toEqual(["1:a", "1:b"]);
    expect(calls("pty_resize")).toEqual([
      { id: 1, cols: 10, rows: 3 },
      { id: 1, cols: 90, rows: 30 },
    ]);

    const first = acknowledged(host.send(spawns[0].data, "one"));
    const second = acknowledged(host.send(spawns[0].data, new TextEncoder().encode("twö")));
    await settle();
    expect(received).toEqual(["one", "twö"]);
    expect([first(), second()]).toEqual([false, false]);
    releases[1]();
    await settle();
    expect([first(), second()]).toEqual([false, true]);
    releases[0]();
    await settle();
    expect(first()).toBe(true);
  });

  it.each([
    ["after it is up", false],
    ["before its spawn was answered", true],
  ])("reports an exit %s once, still delivers what it wrote before, and takes no more input", async (_when, early) => {
    heldSpawns = early ? [] : null;
    const c = client();
    const exits: number[] = [];
    c.onExit((code) => exits.push(code));
    c.start(shell, 80, 24);
    await settle();
    await host.send(spawns[0].exit, 3);
    heldSpawns?.[0]();
    await settle();
    expect(exits).toEqual([3]);
    expect(c.state).toBe("exited");
    expect(c.id).toBeNull();
    await host.send(spawns[0].data, "last words");
    expect(received).toEqual(["last words"]);
    c.write("x");
    c.start(shell, 80, 24);
    await settle();
    expect(written()).toEqual([]);
    // the ended process is not killed again, but its channels go with the next start
    expect(calls("pty_kill")).toEqual([]);
    expect(host.openChannels()).toEqual([spawns[1].data, spawns[1].exit]);
  });
});

describe("input before the process is up", () => {
  const fill = "x".repeat(PENDING_INPUT_LIMIT - 1);
  const wide = "é".repeat(PENDING_INPUT_LIMIT / 2); // two bytes each in UTF-8: exactly the bound

  it.each([
    ["keys typed while it starts", ["l", "s", "\r"], true, ["1:l", "1:s", "1:\r", "1:after"], []],
    ["input up to the bound, counted in UTF-8 bytes", [wide, "y"], true, [`1:${short(wide)}`, "1:after"], [INPUT_NOT_STARTED]],
    ["a write past the bound, refused whole while later ones that fit still wait", [fill, "yz", "w"], true, [`1:${short(fill)}`, "1:w", "1:after"], [INPUT_NOT_STARTED]],
    ["Ctrl+C, which drops what waits and goes itself", ["sleep 9\r", "\x03", "ls\r"], true, ["1:\x03", "1:ls\r", "1:after"], []],
    ["input for a start that fails", ["ls\r"], false, [], []],
  ])("%s", async (_name, typed, starts, expected, notices) => {
    heldSpawns = [];
    const c = client();
    const told: string[] = [];
    c.onNotice((t) => told.push(t));
    c.write(typed[0]); // before the start is even asked for
    c.start(shell, 80, 24);
    await settle();
    for (const data of typed.slice(1)) c.write(data);
    await settle();
    expect(written()).toEqual([]);
    heldSpawns[0](starts);
    await settle();
    c.write("after");
    await settle();
    expect(written()).toEqual(expected);
    expect(told).toEqual(notices);
    expect(c.state).toBe(starts ? "running" : "failed");
    // none of it waits for a later start
    c.start(shell, 80, 24);
    await settle();
    heldSpawns[1]();
    await settle();
    expect(c.id).toBe(2);
    expect(written()).toEqual(expected);
  });
});

describe("restart", () => {
  it("kills the old process, closes its channels, acknowledges its batches and gives input typed meanwhile to the new one", async () => {
    const { sink } = holdingSink();
    const c = client(sink);
    c.start(shell, 80, 24);
    await settle();
    const pending = acknowledged(host.send(spawns[0].data, "old"));
    heldSpawns = [];
    c.start(shell, 80, 24);
    await settle();
    expect(pending()).toBe(true);
    expect(calls("pty_kill")).toEqual([{ id: 1 }]);
    expect(host.openChannels()).toEqual([spawns[1].data, spawns[1].exit]);
    c.write("typed meanwhile");
    heldSpawns[0]();
    await settle();
    expect(c.id).toBe(2);
    expect(written()).toEqual(["2:typed meanwhile"]);
  });

  it("kills a spawn that finishes after a restart and never attaches it", async () => {
    heldSpawns = [];
    const c = client();
    c.start(shell, 80, 24);
    await settle();
    const [releaseFirst] = heldSpawns;
    c.start(shell, 80, 24);
    await settle();
    heldSpawns[1]();
    await settle();
    expect(c.id).toBe(2);
    releaseFirst();
    await settle();
    expect(calls("pty_kill")).toEqual([{ id: 1 }]);
    expect(c.id).toBe(2);
    // the old process's channels are released, so its output cannot arrive
    expect(host.openChannels()).not.toContain(spawns[0].data);
  });
});

describe("dispose", () => {
  it("kills the process, closes its channels, acknowledges its batches and sends nothing more", async () => {
    const { sink } = holdingSink();
    const c = client(sink);
    c.start(shell, 80, 24);
    await settle();
    const pending = acknowledged(host.send(spawns[0].data, "out"));
    c.dispose();
    c.write("x");
    c.resize(100, 40);
    c.start(shell, 80, 24);
    await settle();
    expect(pending()).toBe(true);
    expect(calls("pty_kill")).toEqual([{ id: 1 }]);
    expect(host.openChannels()).toEqual([]);
    expect(calls("pty_write")).toEqual([]);
    expect(calls("pty_resize")).toEqual([]);
    expect(calls("pty_spawn")).toHaveLength(1);
  });

  it("kills a spawn that finishes after dispose, and tells no one", async () => {
    heldSpawns = [];
    const c = client();
    const told: unknown[] = [];
    c.onExit((code) => told.push(code));
    c.onStartFailed((t) => told.push(t));
    c.start(shell, 80, 24);
    await settle();
    c.dispose();
    heldSpawns[0]();
    await settle();
    expect(calls("pty_kill")).toEqual([{ id: 1 }]);
    expect(host.openChannels()).toEqual([]);
    expect(told).toEqual([]);
  });
});
