// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import type { VaultSnapshot } from "../core/types";
import { getState, initialState, setState, store } from "../store/store";
import { installFakeHost, removeFakeHost, type FakeHost, type Responder } from "../testing/fakeHost";
import { renderRoot, stubMatchMedia, type PageRoot } from "../testing/pageStubs";
import { CloudCard, NOT_SET_UP_TEXT, PLAIN_VAULT_WARNING, SIGNED_OUT_TEXT } from "./CloudCard";
import { DELETE_ACCOUNT_QUESTION, followCloud } from "./cloudActions";
import type { CloudSnapshot, SyncStatus } from "./types";

beforeAll(stubMatchMedia);

const signedOut = (over: Partial<CloudSnapshot> = {}): CloudSnapshot => ({
  status: { kind: "signedOut" },
  signedIn: false,
  email: null,
  provider: null,
  lastError: null,
  googleAvailable: true,
  appleAvailable: true,
  deviceName: "DESK-1",
  notice: null,
  ...over,
});
const signedIn = (status: SyncStatus, over: Partial<CloudSnapshot> = {}): CloudSnapshot =>
  signedOut({ status, signedIn: true, email: "ada@example.org", provider: "google", ...over });
const encryptedVault: VaultSnapshot = { state: "unlocked", encrypted: true, connections: [], error: null };

let page: PageRoot | null = null;
let host: FakeHost;

async function mount(cloud: CloudSnapshot | null, respond: Responder = () => null, vault: VaultSnapshot | null = encryptedVault) {
  host = installFakeHost(respond);
  setState({ cloud, vault });
  page = renderRoot();
  await act(async () => page!.root.render(<CloudCard />));
}

afterEach(async () => {
  await page?.unmount();
  page = null;
  removeFakeHost();
  store.setState(initialState());
});

const $ = <T extends HTMLElement>(id: string) => page!.host.querySelector<T>(`[data-testid="${id}"]`);
const text = (id: string) => $(id)?.textContent ?? null;
const click = (id: string) => act(async () => $<HTMLButtonElement>(id)!.click());
const calls = () => host.invoke.mock.calls.map(([command, args]) => [command, args]);
const toasts = () => getState().toasts.map((t) => [t.tone, t.text]);

/** A promise the test settles by hand, for a command that is still running. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("the card in each state", () => {
  it("draws nothing without a cloud state", async () => {
    await mount(null);
    expect(page!.host.innerHTML).toBe("");
  });

  it.each<[string, CloudSnapshot, VaultSnapshot | null, Record<string, string | null>]>([
    [
      "signed out",
      signedOut(),
      encryptedVault,
      { "cloud-sign-in-google": "Sign in with Google", "cloud-sign-in-apple": "Sign in with Apple", "cloud-last-error": null, "cloud-sync-now": null },
    ],
    [
      "signed out after a failed sign-in",
      signedOut({ lastError: "The sign-in was rejected." }),
      encryptedVault,
      { "cloud-last-error": "The sign-in was rejected.", "cloud-sign-in-google": "Sign in with Google" },
    ],
    [
      "signed out by the service",
      signedOut({ lastError: "The sync service ended this computer's session. Sign in again to keep syncing." }),
      encryptedVault,
      { "cloud-last-error": "The sync service ended this computer's session. Sign in again to keep syncing.", "cloud-sign-in-google": "Sign in with Google" },
    ],
    [
      "a build with no sync service",
      signedOut({ googleAvailable: false, appleAvailable: false }),
      encryptedVault,
      { "cloud-not-set-up": NOT_SET_UP_TEXT, "cloud-sign-in-google": null, "cloud-sign-in-apple": null },
    ],
    [
      "up to date",
      signedIn({ kind: "upToDate", at: new Date().toISOString() }),
      encryptedVault,
      { "cloud-account": "ada@example.org via Google", "cloud-plain-vault": null, "conflict-notice": null, "cloud-sign-out": "Sign out" },
    ],
    [
      "syncing",
      signedIn({ kind: "syncing" }, { provider: "apple" }),
      encryptedVault,
      { "cloud-account": "ada@example.org via Apple", "cloud-state": "Syncing… · this computer is “DESK-1”" },
    ],
    [
      "an error: the message after the label",
      signedIn({ kind: "error", message: "The sync service didn't answer in time." }),
      encryptedVault,
      { "cloud-state": "Sync problem: The sync service didn't answer in time. · this computer is “DESK-1”" },
    ],
    [
      "idle without an e-mail, on a plain vault",
      signedIn({ kind: "idle" }, { email: null, provider: "something" }),
      { ...encryptedVault, state: "open", encrypted: false },
      { "cloud-account": "Signed in via Google", "cloud-state": "Signed in · this computer is “DESK-1”", "cloud-plain-vault": PLAIN_VAULT_WARNING },
    ],
    [
      "signed in before the vault is known: no encryption warning",
      signedIn({ kind: "idle" }),
      null,
      { "cloud-plain-vault": null, "cloud-state": "ada@example.org · this computer is “DESK-1”" },
    ],
    [
      "a conflict named by nobody",
      signedIn({ kind: "conflict", remoteVersion: 3, updatedBy: "", passphraseDiffers: false }),
      encryptedVault,
      {
        "cloud-state": "Needs your choice · this computer is “DESK-1”",
        "conflict-notice":
          "Connections changed in two places. another device saved newer connections, and this computer has changes of its own. Which copy should win?Use the cloud copyKeep this computer's",
      },
    ],
  ])("%s", async (_, cloud, vault, expected) => {
    await mount(cloud, () => null, vault);
    const shown = Object.fromEntries(Object.keys(expected).map((id) => [id, text(id)]));
    expect(shown).toEqual(expected);
    expect(page!.host.querySelector(".cloud-card-heading")!.textContent).toBe("Cloud sync");
    if (!cloud.signedIn && cloud.googleAvailable) expect($("cloud-card")!.textContent).toContain(SIGNED_OUT_TEXT);
  });

  it.each<[string, Partial<CloudSnapshot>, boolean, boolean]>([
    ["both providers", {}, false, false],
    ["Apple only", { googleAvailable: false }, true, false],
  ])("sign-in buttons with %s", async (_, over, googleOff, appleOff) => {
    await mount(signedOut(over));
    const google = $<HTMLButtonElement>("cloud-sign-in-google")!;
    expect([google.disabled, $<HTMLButtonElement>("cloud-sign-in-apple")!.disabled]).toEqual([googleOff, appleOff]);
    expect(google.title).toBe(googleOff ? "Google sign-in isn't set up in this build." : "");
  });

  it("Sync now is off while a sync runs", async () => {
    await mount(signedIn({ kind: "syncing" }));
    expect($<HTMLButtonElement>("cloud-sync-now")!.disabled).toBe(true);
    expect($("cloud-sync-now")!.querySelector(".spin")).not.toBeNull();
  });
});

describe("signing in", () => {
  it.each<[string, CloudSnapshot, [string, string][]]>([
    ["ends signed in with an e-mail", signedIn({ kind: "idle" }), [["success", "Signed in as ada@example.org"]]],
    ["ends signed in without one", signedIn({ kind: "idle" }, { email: null }), [["success", "Signed in"]]],
    ["is cancelled", signedOut(), []],
    ["fails", signedOut({ lastError: "Apple sign-in failed (server_error)." }), []],
  ])("waits in the browser, then %s", async (_, outcome, expectedToasts) => {
    const answer = deferred<CloudSnapshot>();
    await mount(signedOut(), (command) => (command === "cloud_sign_in" ? answer.promise : null));
    await click("cloud-sign-in-apple");
    expect(calls()).toEqual([["cloud_sign_in", { provider: "apple" }]]);
    expect(text("cloud-signing-in")).toBe("Finish signing in in your browser…Cancel");
    expect($("cloud-sign-in-google")).toBeNull();

    await act(async () => answer.resolve(outcome));
    expect(getState().cloud).toEqual(outcome);
    expect(toasts()).toEqual(expectedToasts);
    expect($("cloud-signing-in")).toBeNull();
    if (!outcome.signedIn) expect(text("cloud-sign-in-google")).toBe("Sign in with Google");
    expect(text("cloud-last-error")).toBe(outcome.signedIn ? null : outcome.lastError);
  });

  it("Cancel asks the host to stop waiting; the sign-in's own answer ends the wait", async () => {
    const answer = deferred<CloudSnapshot>();
    await mount(signedOut(), (command) => (command === "cloud_sign_in" ? answer.promise : null));
    await click("cloud-sign-in-google");
    await click("cloud-cancel-sign-in");
    expect(calls()).toEqual([
      ["cloud_sign_in", { provider: "google" }],
      ["cloud_cancel_sign_in", {}],
    ]);
    expect($("cloud-signing-in")).not.toBeNull();
    await act(async () => answer.resolve(signedOut()));
    expect($("cloud-signing-in")).toBeNull();
  });

  it("a sign-in shown in another window leaves this card's buttons as they are", async () => {
    await mount(signedOut());
    await act(async () => setState({ cloud: signedOut({ status: { kind: "syncing" } }) }));
    expect($("cloud-signing-in")).toBeNull();
    expect(text("cloud-sign-in-google")).toBe("Sign in with Google");
  });
});

describe("signed-in actions", () => {
  it.each<[string, string, string, CloudSnapshot]>([
    ["Sync now", "cloud-sync-now", "cloud_sync_now", signedIn({ kind: "upToDate", at: "2026-12-14T11:59:00Z" })],
    ["Sign out", "cloud-sign-out", "cloud_sign_out", signedOut()],
  ])("%s stores what the host answers", async (_, button, command, answer) => {
    await mount(signedIn({ kind: "idle" }), (c) => (c === command ? answer : null));
    await click(button);
    expect(calls()).toEqual([[command, {}]]);
    expect(getState().cloud).toEqual(answer);
  });

  it("a failing command shows the host's text and keeps the state", async () => {
    const before = signedIn({ kind: "idle" });
    await mount(before, () => Promise.reject("Couldn't reach the sync service. Check the internet connection."));
    await click("cloud-sync-now");
    expect(toasts()).toEqual([["error", "Couldn't reach the sync service. Check the internet connection."]]);
    expect(getState().cloud).toEqual(before);
  });

  it.each<[string, boolean, string[]]>([
    ["cancelled: nothing is sent", false, []],
    ["confirmed: the account is deleted", true, ["cloud_delete_account"]],
  ])("deleting the account, %s", async (_, ok, sent) => {
    await mount(signedIn({ kind: "idle" }), (command) => (command === "cloud_delete_account" ? signedOut() : null));
    host.shell.mockResolvedValue(ok);
    await click("cloud-delete-account");
    expect(host.shell).toHaveBeenCalledWith("confirm", { message: DELETE_ACCOUNT_QUESTION, title: "Delete account", okLabel: "Delete" });
    expect(calls().map(([command]) => command)).toEqual(sent);
    expect(getState().cloud?.signedIn).toBe(!ok);
  });

  it("a refused deletion keeps the session and shows why", async () => {
    await mount(signedIn({ kind: "idle" }), () => Promise.reject("The account could not be deleted right now."));
    host.shell.mockResolvedValue(true);
    await click("cloud-delete-account");
    expect(toasts()).toEqual([["error", "The account could not be deleted right now."]]);
    expect(getState().cloud?.signedIn).toBe(true);
  });
});

describe("following the host", () => {
  it("takes the start-up snapshot, then every cloud-changed", async () => {
    const first = signedIn({ kind: "idle" });
    await mount(null, (command) => (command === "cloud_snapshot" ? first : null));
    const { stop, loaded } = followCloud();
    await act(async () => loaded);
    expect(text("cloud-account")).toBe("ada@example.org via Google");

    await act(async () => host.emit("cloud-changed", signedIn({ kind: "error", message: "Sign in to use cloud sync." })));
    expect(text("cloud-state")).toBe("Sync problem: Sign in to use cloud sync. · this computer is “DESK-1”");
    await act(async () => host.emit("cloud-changed", signedOut()));
    expect(text("cloud-sign-in-google")).toBe("Sign in with Google");
    stop();
  });

  it("an announcement that overtakes the start-up answer is kept", async () => {
    const answer = deferred<CloudSnapshot>();
    await mount(null, (command) => (command === "cloud_snapshot" ? answer.promise : null));
    const { stop, loaded } = followCloud();
    await act(async () => host.emit("cloud-changed", signedIn({ kind: "syncing" })));
    await act(async () => {
      answer.resolve(signedOut());
      await loaded;
    });
    expect(getState().cloud?.status).toEqual({ kind: "syncing" });
    stop();
  });

  it("a failed start-up query leaves no card", async () => {
    await mount(null, () => Promise.reject("no such command"));
    const { stop, loaded } = followCloud();
    await act(async () => loaded);
    expect(getState().cloud).toBeNull();
    expect(page!.host.innerHTML).toBe("");
    stop();
  });
});

/** Mounts the card signed in and follows the host from a start-up snapshot without a notice. */
async function follow(respond: Responder = () => null, start: CloudSnapshot = signedIn({ kind: "idle" })) {
  await mount(null, (command, args) => (command === "cloud_snapshot" ? start : respond(command, args)));
  const following = followCloud();
  await act(async () => following.loaded);
  host.invoke.mockClear();
  return following.stop;
}

describe("the host's one-time notice", () => {
  const REPLACED = "The connections from LAPTOP-B replaced this computer's and are sealed with another passphrase: unlock them with the passphrase set on LAPTOP-B.";
  const UPLOADED = "The sync service held an older copy of your connections; this computer's copy was uploaded again.";
  const withNotice = (notice: string | null, status: SyncStatus = { kind: "upToDate", at: "2026-12-14T11:59:00Z" }) => signedIn(status, { notice });

  it.each<[string, (string | null)[], string[]]>([
    ["one announcement: one toast", [REPLACED], [REPLACED]],
    ["repeated by the snapshots after it: still one", [REPLACED, REPLACED, REPLACED], [REPLACED]],
    ["a second, different notice is shown too", [REPLACED, UPLOADED], [REPLACED, UPLOADED]],
    ["the same text after a snapshot without one is news again", [UPLOADED, null, UPLOADED], [UPLOADED, UPLOADED]],
    ["no notice: no toast", [null, null], []],
  ])("%s", async (_, notices, shown) => {
    const stop = await follow();
    for (const notice of notices) await act(async () => host.emit("cloud-changed", withNotice(notice)));
    expect(toasts()).toEqual(shown.map((t) => ["info", t]));
    stop();
  });

  it("one in a command's answer is shown, and not again when an announcement repeats it", async () => {
    const stop = await follow((command) => (command === "cloud_sync_now" ? withNotice(UPLOADED) : null));
    await click("cloud-sync-now");
    await act(async () => host.emit("cloud-changed", withNotice(UPLOADED)));
    expect(toasts()).toEqual([["info", UPLOADED]]);
    expect(getState().cloud?.notice).toBe(UPLOADED);
    stop();
  });
});

describe("a look at the cloud copy when the window comes to the front", () => {
  const focus = () => act(async () => void window.dispatchEvent(new Event("focus")));
  const refreshed = signedIn({ kind: "upToDate", at: "2026-12-14T11:59:00Z" });

  it.each<[string, CloudSnapshot, string[], CloudSnapshot]>([
    ["signed in: asked for, and the answer kept", signedIn({ kind: "idle" }), ["cloud_refresh"], refreshed],
    ["signed out: nothing is sent", signedOut(), [], signedOut()],
  ])("%s", async (_, start, sent, after) => {
    const stop = await follow((command) => (command === "cloud_refresh" ? refreshed : null), start);
    await focus();
    expect(calls()).toEqual(sent.map((command) => [command, {}]));
    expect(getState().cloud).toEqual(after);
    stop();
  });

  it("a failed look says nothing and keeps the state", async () => {
    const stop = await follow(() => Promise.reject("Couldn't reach the sync service. Check the internet connection."));
    await focus();
    expect(calls()).toEqual([["cloud_refresh", {}]]);
    expect(toasts()).toEqual([]);
    expect(getState().cloud).toEqual(signedIn({ kind: "idle" }));
    stop();
  });

  it("ends with the following", async () => {
    const stop = await follow(() => refreshed);
    stop();
    await focus();
    expect(calls()).toEqual([]);
  });
});
