// @vitest-environment jsdom
import { afterEach, beforeAll, expect, it } from "vitest";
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
