// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { normalizeSettings } from "../core/settings";
import type { AppInfo } from "../core/types";
import { getState, setState, store, initialState } from "../store/store";
import { channelId, installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import type { UpdateStatus } from "./updateState";
import { checkForUpdates, installUpdate, resetUpdates, restartAndUpdate, startUpdateSchedule, updateStore } from "./updateStore";

const INFO: AppInfo = { version: "0.9.0", commit: "", automaticUpdates: true, dataDir: "/d", sshPath: "ssh", computerName: "pc", windowsBuild: 0 };
const OFFER = { rid: 7, version: "1.0.0", body: "- Faster", date: "2026-12-01" };

interface Feed {
  check?: () => unknown;
  /** Download events the host sends before the download ends (or the error it ends with). */
  download?: { events: unknown[]; error?: string };
  install?: string;
  configured?: boolean;
}

let host: FakeHost;

function setUp(feed: Feed, { mode = "check", automaticUpdates = true, tabs = 0 } = {}) {
  const settings = normalizeSettings({ updates: { mode } });
  setState({ appInfo: { ...INFO, automaticUpdates }, settings, tabs: Array.from({ length: tabs }, (_, i) => ({ id: `tab${i}` }) as never) });
  host = installFakeHost(async (command, args) => {
    if (command === "update_configured") return feed.configured ?? true;
    if (command === "update_check") return feed.check ? feed.check() : null;
    if (command === "update_download") {
      const id = channelId(args.onEvent);
      for (const event of feed.download?.events ?? []) host.send(id, event);
      if (feed.download?.error) throw feed.download.error;
      return null;
    }
    if (command === "update_install" && feed.install) throw feed.install;
    return null;
  });
}

const status = () => updateStore.getState().status;
const calls = (command: string) => host.invoke.mock.calls.filter(([c]) => c === command);
const toasts = () => getState().toasts.map((t) => `${t.tone}: ${t.text}`);

afterEach(() => {
  vi.useRealTimers();
  resetUpdates();
  removeFakeHost();
  store.setState(initialState());
});

describe("checking for updates", () => {
  const fail = () => {
    throw "The update service didn't answer in time.";
  };
  it.each<[string, Feed, boolean, string, UpdateStatus["kind"], boolean, string[]]>([
    ["nothing newer, asked", { check: () => null }, true, "check", "upToDate", false, ["success: Orvane 0.9.0 is the newest version."]],
    ["nothing newer, scheduled", { check: () => null }, false, "check", "upToDate", false, []],
    ["an update, asked", { check: () => OFFER }, true, "check", "available", true, []],
    ["an update, scheduled", { check: () => OFFER }, false, "check", "available", false, []],
    ["an update, scheduled, downloading mode", { check: () => OFFER, download: { events: [] } }, false, "download", "ready", false, []],
    ["a failure, asked", { check: fail }, true, "check", "error", false, ["error: Couldn't check for updates: The update service didn't answer in time."]],
    ["a failure, scheduled", { check: fail }, false, "check", "error", false, []],
  ])("%s", async (_what, feed, manual, mode, kind, dialog, expectedToasts) => {
    setUp(feed, { mode });
    await checkForUpdates(manual);
    await vi.waitFor(() => expect(status().kind).toBe(kind));
    expect(updateStore.getState().dialog).toBe(dialog);
    expect(updateStore.getState().checking).toBe(false);
    expect(toasts()).toEqual(expectedToasts);
  });

  it("keeps the newest record and releases the one before", async () => {
    setUp({ check: () => OFFER });
    await checkForUpdates(false);
    host.invoke.mockImplementation(async (command) => (command === "update_check" ? { ...OFFER, rid: 8, body: "" } : null));
    await checkForUpdates(false);
    expect(calls("update_close")).toEqual([["update_close", { rid: 7 }]]);
    expect(status()).toEqual({ kind: "available", version: "1.0.0", notes: "", date: "2026-12-01" });
  });

  it.each<UpdateStatus>([
    { kind: "ready", version: "1.0.0", notes: "" },
    { kind: "downloading", version: "1.0.0", notes: "", received: 1, total: 2 },
    { kind: "installing", version: "1.0.0" },
  ])("asks nothing while $kind; asking opens the dialog", async (state) => {
    setUp({ check: () => OFFER });
    updateStore.setState({ status: state });
    await checkForUpdates(false);
    expect(updateStore.getState().dialog).toBe(false);
    await checkForUpdates(true);
    expect(calls("update_check")).toEqual([]);
    expect(updateStore.getState().dialog).toBe(true);
  });

  it("runs one check at a time", async () => {
    setUp({ check: () => new Promise((resolve) => setTimeout(() => resolve(null), 10)) });
    await Promise.all([checkForUpdates(false), checkForUpdates(true)]);
    expect(calls("update_check")).toHaveLength(1);
  });
});

describe("downloading and installing", () => {
  it("follows the download's events into the status, then installs and relaunches", async () => {
    const seen: UpdateStatus[] = [];
    setUp({
      check: () => OFFER,
      download: { events: [{ event: "Started", contentLength: 200 }, { event: "Progress", chunkLength: 50 }, { event: "Progress", chunkLength: 150 }] },
    });
    await checkForUpdates(true);
    const unsubscribe = updateStore.subscribe((s) => seen.push(s.status));
    await installUpdate();
    unsubscribe();
    expect(seen.filter((s) => s.kind === "downloading").map((s) => s.kind === "downloading" && [s.received, s.total])).toEqual([
      [0, null],
      [0, 200],
      [50, 200],
      [200, 200],
    ]);
    expect(seen.map((s) => s.kind)).toContain("installing");
    expect(calls("update_install")).toEqual([["update_install", { rid: 7 }]]);
    expect(calls("update_relaunch")).toHaveLength(1);
  });

  it.each<[string, Feed, string]>([
    ["a failed download", { check: () => OFFER, download: { events: [], error: "The download was stopped." } }, "The update didn't download: The download was stopped."],
    ["a failed install", { check: () => OFFER, download: { events: [] }, install: "The update couldn't replace the program: Permission denied" }, "The update didn't install: The update couldn't replace the program: Permission denied"],
  ])("%s ends in its error and no relaunch", async (_what, feed, message) => {
    setUp(feed);
    await checkForUpdates(false);
    await installUpdate();
    expect(status()).toEqual({ kind: "error", message });
    expect(calls("update_relaunch")).toEqual([]);
  });

  it.each<[string, number, boolean, boolean]>([
    ["no tab: no question", 0, false, true],
    ["tabs, confirmed", 2, true, true],
    ["tabs, cancelled", 2, false, false],
  ])("restart and update with %s", async (_what, tabs, answer, installs) => {
    setUp({ check: () => OFFER, download: { events: [] } }, { tabs });
    host.shell.mockImplementation(async (op) => (op === "confirm" ? answer : null));
    await checkForUpdates(false);
    await restartAndUpdate();
    expect(host.shell.mock.calls.filter(([op]) => op === "confirm")).toHaveLength(tabs ? 1 : 0);
    expect(calls("update_relaunch")).toHaveLength(installs ? 1 : 0);
  });
});

describe("the schedule", () => {
  const SIX_HOURS = 6 * 60 * 60 * 1000;
  it.each<[string, { mode?: string; automaticUpdates?: boolean; configured?: boolean }, number, number]>([
    ["checks after 20 s, then every six hours", {}, 1, 3],
    ["mode off: never", { mode: "off" }, 0, 0],
    ["a package manager's copy: never", { automaticUpdates: false }, 0, 0],
    ["no feed in this build: never", { configured: false }, 0, 0],
  ])("%s", async (_what, { mode = "check", automaticUpdates = true, configured = true }, after20s, after12h) => {
    vi.useFakeTimers();
    setUp({ check: () => null, configured }, { mode, automaticUpdates });
    await startUpdateSchedule();
    await vi.advanceTimersByTimeAsync(19_999);
    expect(calls("update_check")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls("update_check")).toHaveLength(after20s);
    await vi.advanceTimersByTimeAsync(2 * SIX_HOURS);
    expect(calls("update_check")).toHaveLength(after12h);
  });

  it("reads the mode at each tick", async () => {
    vi.useFakeTimers();
    setUp({ check: () => null }, { mode: "off" });
    await startUpdateSchedule();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(calls("update_check")).toHaveLength(0);
    setState((s) => ({ settings: { ...s.settings, updates: { mode: "download" } } }));
    await vi.advanceTimersByTimeAsync(SIX_HOURS);
    expect(calls("update_check")).toHaveLength(1);
  });

  it("started twice still checks once per tick", async () => {
    vi.useFakeTimers();
    setUp({ check: () => null });
    await startUpdateSchedule();
    await startUpdateSchedule();
    await vi.advanceTimersByTimeAsync(20_000 + SIX_HOURS);
    expect(calls("update_check")).toHaveLength(2);
  });
});

describe("without the host", () => {
  it("does nothing", async () => {
    setState({ appInfo: INFO });
    await checkForUpdates(true);
    await startUpdateSchedule();
    expect(status()).toEqual({ kind: "idle" });
  });
});
