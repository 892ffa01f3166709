// @vitest-environment jsdom
// The sync state as the Connections panel shows it: the conflict notice on top, the label below.
import { act } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { VaultSnapshot } from "../core/types";
import { getState, initialState, setState, store } from "../store/store";
import { installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import { renderRoot, stubMatchMedia, stubScrollIntoView, type PageRoot } from "../testing/pageStubs";
import type { CloudSnapshot, SyncStatus } from "./types";

vi.mock("../workspace/workspace", async (original) => ({
  ...(await original<typeof import("../workspace/workspace")>()),
  openSettings: vi.fn(),
}));

const { ConnectionsPanel } = await import("../connections/ConnectionsPanel");
const { openSettings } = await import("../workspace/workspace");

beforeAll(() => {
  stubMatchMedia();
  stubScrollIntoView();
});

const vault: VaultSnapshot = { state: "unlocked", encrypted: true, connections: [{ id: "A", name: "alpha", host: "a.example" }], error: null };
const cloud = (status: SyncStatus, over: Partial<CloudSnapshot> = {}): CloudSnapshot => ({
  status,
  signedIn: true,
  email: "ada@example.org",
  provider: "google",
  lastError: null,
  googleAvailable: true,
  appleAvailable: true,
  deviceName: "DESK-1",
  notice: null,
  ...over,
});
const conflict = (updatedBy: string, passphraseDiffers = false) => cloud({ kind: "conflict", remoteVersion: 7, updatedBy, passphraseDiffers });

let page: PageRoot | null = null;
let host: FakeHost;

/** Shows the panel with `snapshot`; the host answers `command` with `answer`, anything else with null. */
async function mount(snapshot: CloudSnapshot | null, answer: CloudSnapshot | null = null, command = "cloud_resolve") {
  host = installFakeHost((c) => (c === command ? answer : null));
  setState({ vault, cloud: snapshot });
  page = renderRoot();
  await act(async () => page!.root.render(<ConnectionsPanel />));
}

afterEach(async () => {
  vi.useRealTimers();
  await page?.unmount();
  page = null;
  removeFakeHost();
  vi.mocked(openSettings).mockClear();
  store.setState(initialState());
});

const $ = <T extends HTMLElement>(id: string) => page!.host.querySelector<T>(`[data-testid="${id}"]`);
const click = (id: string) => act(async () => $<HTMLButtonElement>(id)!.click());
const rtf = new Intl.RelativeTimeFormat(undefined, { numeric: "auto" });

describe("the footer", () => {
  it.each<[string, CloudSnapshot | null, string, string, string, string, boolean]>([
    ["no cloud state", null, "none", "Not synced", "", "Set up sync", false],
    ["signed out", cloud({ kind: "signedOut" }, { signedIn: false, email: null }), "none", "Not synced", "", "Set up sync", false],
    ["syncing", cloud({ kind: "syncing" }), "busy", "Syncing…", "", "Sync", true],
    ["a problem, explained in the tooltip", cloud({ kind: "error", message: "The sync service returned HTTP 502." }), "bad", "Sync problem", "The sync service returned HTTP 502.", "Sync", true],
    ["a conflict", conflict("LAPTOP-7"), "bad", "Needs your choice", "", "Sync", true],
    ["idle", cloud({ kind: "idle" }), "ok", "ada@example.org", "", "Sync", true],
  ])("%s", async (_, snapshot, tone, words, tooltip, button, settingsButton) => {
    await mount(snapshot);
    expect($("sync-dot")!.dataset.tone).toBe(tone);
    expect($("sync-text")!.textContent).toBe(words);
    expect($("sync-text")!.title).toBe(tooltip);
    expect($("sync-footer-button")!.textContent).toBe(button);
    expect($("sync-footer-settings") !== null).toBe(settingsButton);
  });

  it.each<[string, CloudSnapshot, string, string[], boolean]>([
    ["Set up sync, signed out, opens the settings", cloud({ kind: "signedOut" }, { signedIn: false, email: null }), "sync-footer-button", [], true],
    ["Sync, signed in, syncs at once", cloud({ kind: "idle" }), "sync-footer-button", ["cloud_sync_now"], false],
    ["the settings button opens the settings", cloud({ kind: "idle" }), "sync-footer-settings", [], true],
  ])("%s", async (_, snapshot, id, sent, settings) => {
    const after = cloud({ kind: "upToDate", at: new Date().toISOString() });
    await mount(snapshot, after, "cloud_sync_now");
    await click(id);
    expect(host.invoke.mock.calls.map(([command]) => command)).toEqual(sent);
    expect(vi.mocked(openSettings).mock.calls).toEqual(settings ? [["connections"]] : []);
    if (sent.length > 0) expect(getState().cloud).toEqual(after);
  });

  it("Sync is off, its icon turning, while a sync runs", async () => {
    await mount(cloud({ kind: "idle" }));
    const button = () => $<HTMLButtonElement>("sync-footer-button")!;
    expect([button().disabled, button().querySelector(".spin")]).toEqual([false, null]);
    await act(async () => setState({ cloud: cloud({ kind: "syncing" }) }));
    expect(button().disabled).toBe(true);
    expect(button().querySelector(".spin")).not.toBeNull();
    expect($<HTMLButtonElement>("sync-footer-settings")!.title).toBe("Sync settings");
  });

  it("says when the last sync was, with the account in the tooltip", async () => {
    await mount(cloud({ kind: "upToDate", at: new Date(Date.now() - 3 * 3600_000).toISOString() }));
    expect($("sync-text")!.textContent).toBe(`Synced ${new Intl.RelativeTimeFormat(undefined, { numeric: "auto" }).format(-3, "hour")}`);
    expect($("sync-text")!.title).toBe("ada@example.org");
  });

  it("counts the seconds since a sync second by second, then the minutes", async () => {
    vi.useFakeTimers({ now: new Date("2026-12-14T12:00:00Z") });
    // The host's clock is 2 s ahead of the page's.
    await mount(cloud({ kind: "upToDate", at: "2026-12-14T12:00:02Z" }));
    const shown = () => $("sync-text")!.textContent;
    // Second by second, each in its own act: a renewal renders before it sets the next timer.
    const after = async (ms: number) => {
      for (let left = ms; left > 0; left -= 1000) await act(async () => void vi.advanceTimersByTime(Math.min(1000, left)));
    };
    expect(shown()).toBe(`Synced ${rtf.format(0, "second")}`);
    await after(7000);
    expect(shown()).toBe(`Synced ${rtf.format(-5, "second")}`);
    await after(1000);
    expect(shown()).toBe(`Synced ${rtf.format(-6, "second")}`);
    await after(54_000);
    expect(shown()).toBe(`Synced ${rtf.format(-1, "minute")}`);
    // 90 s after the sync, the minutes keep up as well.
    await after(30_000);
    expect(shown()).toBe(`Synced ${rtf.format(-2, "minute")}`);
  });

  it("follows a change of the cloud state", async () => {
    await mount(cloud({ kind: "idle" }));
    await act(async () => setState({ cloud: cloud({ kind: "syncing" }) }));
    expect($("sync-text")!.textContent).toBe("Syncing…");
  });
});

describe("the conflict notice", () => {
  it.each<[string, CloudSnapshot | null]>([
    ["no cloud state", null],
    ["up to date", cloud({ kind: "upToDate", at: "2026-12-14T11:00:00Z" })],
    ["a sync problem", cloud({ kind: "error", message: "x" })],
  ])("is not shown with %s", async (_, snapshot) => {
    await mount(snapshot);
    expect($("conflict-notice")).toBeNull();
  });

  it.each([
    ["LAPTOP-7", "LAPTOP-7"],
    ["", "another device"],
  ])("names who saved the cloud copy (%j)", async (updatedBy, name) => {
    await mount(conflict(updatedBy));
    expect($("conflict-notice")!.querySelector("span")!.textContent).toBe(
      `Connections changed in two places. ${name} saved newer connections, and this computer has changes of its own. Which copy should win?`,
    );
    expect($("conflict-notice")!.querySelector("strong")!.textContent).toBe("Connections changed in two places.");
  });

  it.each<[string, string, boolean, string | null]>([
    ["the same passphrase: no word about it", "LAPTOP-7", false, null],
    [
      "different passphrases, named by the device",
      "LAPTOP-7",
      true,
      "The two copies are sealed with different passphrases. “Use the cloud copy” keeps the passphrase set on LAPTOP-7; “Keep this computer's” keeps this computer's passphrase, and LAPTOP-7 will need it to open the connections.",
    ],
    [
      "different passphrases, named by nobody",
      "",
      true,
      "The two copies are sealed with different passphrases. “Use the cloud copy” keeps the passphrase set on another device; “Keep this computer's” keeps this computer's passphrase, and another device will need it to open the connections.",
    ],
  ])("%s", async (_, updatedBy, passphraseDiffers, words) => {
    await mount(conflict(updatedBy, passphraseDiffers));
    expect($("conflict-passphrase")?.textContent ?? null).toBe(words);
    expect($("conflict-notice")!.querySelector("span")!.textContent).toMatch(/^Connections changed in two places\. .* Which copy should win\?$/);
  });

  it.each([
    ["Use the cloud copy", "conflict-use-cloud", "cloud"],
    ["Keep this computer's", "conflict-keep-local", "local"],
  ])("%s sends keep %j and shows the outcome", async (label, id, keep) => {
    const after = cloud({ kind: "upToDate", at: new Date().toISOString() });
    await mount(conflict("LAPTOP-7"), after);
    expect($(id)!.textContent).toBe(label);
    await act(async () => $<HTMLButtonElement>(id)!.click());
    expect(host.invoke.mock.calls).toEqual([["cloud_resolve", { keep }]]);
    expect(getState().cloud).toEqual(after);
    expect($("conflict-notice")).toBeNull();
  });
});
