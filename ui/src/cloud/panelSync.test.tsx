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
  ...over,
});
const conflict = (updatedBy: string) => cloud({ kind: "conflict", remoteVersion: 7, updatedBy });

let page: PageRoot | null = null;
let host: FakeHost;

async function mount(snapshot: CloudSnapshot | null, answer: CloudSnapshot | null = null) {
  host = installFakeHost((command) => (command === "cloud_resolve" ? answer : null));
  setState({ vault, cloud: snapshot });
  page = renderRoot();
  await act(async () => page!.root.render(<ConnectionsPanel />));
}

afterEach(async () => {
  await page?.unmount();
  page = null;
  removeFakeHost();
  vi.mocked(openSettings).mockClear();
  store.setState(initialState());
});

const $ = <T extends HTMLElement>(id: string) => page!.host.querySelector<T>(`[data-testid="${id}"]`);

describe("the footer", () => {
  it.each<[string, CloudSnapshot | null, string, string, string, string]>([
    ["no cloud state", null, "none", "Not synced", "", "Set up sync"],
    ["signed out", cloud({ kind: "signedOut" }, { signedIn: false, email: null }), "none", "Not synced", "", "Set up sync"],
    ["syncing", cloud({ kind: "syncing" }), "busy", "Syncing…", "", "Sync"],
    ["a problem, explained in the tooltip", cloud({ kind: "error", message: "The sync service returned HTTP 502." }), "bad", "Sync problem", "The sync service returned HTTP 502.", "Sync"],
    ["a conflict", conflict("LAPTOP-7"), "bad", "Needs your choice", "", "Sync"],
    ["idle", cloud({ kind: "idle" }), "ok", "ada@example.org", "", "Sync"],
  ])("%s", async (_, snapshot, tone, words, tooltip, button) => {
    await mount(snapshot);
    expect($("sync-dot")!.dataset.tone).toBe(tone);
    expect($("sync-text")!.textContent).toBe(words);
    expect($("sync-text")!.title).toBe(tooltip);
    expect($("sync-footer-button")!.textContent).toBe(button);
    await act(async () => $<HTMLButtonElement>("sync-footer-button")!.click());
    expect(openSettings).toHaveBeenCalledWith("connections");
  });

  it("says when the last sync was, with the account in the tooltip", async () => {
    await mount(cloud({ kind: "upToDate", at: new Date(Date.now() - 3 * 3600_000).toISOString() }));
    expect($("sync-text")!.textContent).toBe(`Synced ${new Intl.RelativeTimeFormat(undefined, { numeric: "auto" }).format(-3, "hour")}`);
    expect($("sync-text")!.title).toBe("ada@example.org");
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
      `Connections changed in two places. ${name} saved newer connections, and this PC has changes of its own. Which copy should win?`,
    );
    expect($("conflict-notice")!.querySelector("strong")!.textContent).toBe("Connections changed in two places.");
  });

  it.each([
    ["Use the cloud copy", "conflict-use-cloud", "cloud"],
    ["Keep this PC's", "conflict-keep-local", "local"],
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
