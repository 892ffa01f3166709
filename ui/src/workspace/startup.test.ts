// @vitest-environment jsdom
import { afterEach, beforeAll, expect, it, vi } from "vitest";
import { installFakeHost, removeFakeHost } from "../testing/fakeHost";
import { stubMatchMedia } from "../testing/pageStubs";
import { getState } from "../store/store";
import { startWindow } from "./startup";

beforeAll(stubMatchMedia);

afterEach(() => removeFakeHost());

const snapshot = (ids: string[]) => ({
  state: "open",
  encrypted: false,
  error: null,
  connections: ids.map((id) => ({ id, host: "h" })),
});

it("keeps a vault change announced while the first snapshot is on its way", async () => {
  let answerSnapshot: (value: unknown) => void = () => {};
  const host = installFakeHost((command) => {
    if (command === "vault_snapshot") return new Promise((resolve) => (answerSnapshot = resolve));
    if (command === "list_profiles") return [];
    return null;
  });
  const started = startWindow();
  await new Promise((resolve) => setTimeout(resolve, 0));
  // Another window saves a connection after the snapshot was read but before it arrives.
  host.emit("vault-changed", snapshot(["NEW", "OLD"]));
  answerSnapshot(snapshot(["OLD"]));
  await started;
  expect(getState().vault?.connections.map((c) => c.id)).toEqual(["NEW", "OLD"]);
  // Later announcements still arrive.
  host.emit("vault-changed", snapshot([]));
  expect(getState().vault?.connections).toEqual([]);
});

it("asks for the window before the page renders, and opens the first terminal even if no frame is drawn", async () => {
  vi.resetModules();
  const { startWindow: start } = await import("./startup");
  const { getState: state } = await import("../store/store");
  const host = installFakeHost((command) => (command === "list_profiles" ? [] : null));
  // A window that is never drawn (a page that is not visible gets no frames).
  vi.stubGlobal("requestAnimationFrame", () => 0);
  try {
    let shownBeforeRender = false;
    await start(() => {
      shownBeforeRender = host.shell.mock.calls.some(([op]) => op === "window.show");
    });
    expect(shownBeforeRender).toBe(true);
    expect(state().ready).toBe(true);
  } finally {
    vi.unstubAllGlobals();
  }
});

it("starts the first shell of a window opened from another one in the folder it was given", async () => {
  vi.resetModules();
  const { startWindow: start } = await import("./startup");
  const { focusedSession } = await import("./workspace");
  const bash = { id: "bash", name: "Bash", command: "/bin/bash", args: [], env: {}, kind: "bash" };
  const host = installFakeHost((command) => (command === "list_profiles" ? [bash] : null));
  host.shell.mockImplementation(async (op) => (op === "window.startFolder" ? "/tmp/x" : null));
  await start();
  expect(focusedSession()?.startCwd).toBe("/tmp/x");
  expect(host.shell.mock.calls.filter(([op]) => op === "window.startFolder")).toHaveLength(1);
});

it("follows the window's translucency as the host reports it, and paints the page opaque without it", async () => {
  vi.resetModules();
  const { startWindow: start } = await import("./startup");
  const { getState: state } = await import("../store/store");
  const host = installFakeHost((command) => (command === "list_profiles" ? [] : null));
  await start();
  const root = document.documentElement;
  host.emit("translucency-changed", { translucency: "no-compositor" });
  expect(state().translucency).toBe("no-compositor");
  expect(root.dataset.opaque).toBe("");
  host.emit("translucency-changed", { translucency: "available" });
  expect(root.dataset.opaque).toBeUndefined();
  // Anything else counts as available.
  host.emit("translucency-changed", { translucency: 7 });
  expect(state().translucency).toBe("available");
});
