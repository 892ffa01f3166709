import { describe, expect, it } from "vitest";
import { conflictAuthor, providerName, relativeTime, syncLabel, type SyncLabel } from "./syncLabel";
import type { CloudSnapshot, SyncStatus } from "./types";

const NOW = new Date("2026-12-14T12:00:00Z");
const ago = (seconds: number) => new Date(NOW.getTime() - seconds * 1000).toISOString();
const words = (value: number, unit: Intl.RelativeTimeFormatUnit) => new Intl.RelativeTimeFormat("en", { numeric: "auto" }).format(value, unit);

function cloud(status: SyncStatus, over: Partial<CloudSnapshot> = {}): CloudSnapshot {
  return {
    status,
    signedIn: true,
    email: "ada@example.org",
    provider: "google",
    lastError: null,
    googleAvailable: true,
    appleAvailable: true,
    deviceName: "DESK-1",
    ...over,
  };
}

describe("relativeTime", () => {
  it.each<[string, string | null | undefined, string]>([
    ["no time", undefined, ""],
    ["null", null, ""],
    ["not a date", "yesterday-ish", ""],
    ["just now", ago(0), words(0, "second")],
    ["59 seconds: still seconds", ago(59), words(-59, "second")],
    ["90 seconds round to 2 minutes", ago(90), words(-2, "minute")],
    ["89 seconds round to 1 minute", ago(89), words(-1, "minute")],
    ["59.5 minutes round to 60 minutes, which is an hour", ago(59 * 60 + 30), words(-1, "hour")],
    ["3 hours", ago(3 * 3600), words(-3, "hour")],
    ["23 hours 40 minutes round to a day", ago(23 * 3600 + 40 * 60), words(-1, "day")],
    ["29 days", ago(29 * 86400), words(-29, "day")],
    ["in the future", new Date(NOW.getTime() + 5 * 60_000).toISOString(), words(5, "minute")],
  ])("%s", (_, time, expected) => {
    expect(relativeTime(time, NOW, "en")).toBe(expected);
  });

  it("gives the date from 30 days on", () => {
    const time = ago(45 * 86400);
    expect(relativeTime(time, NOW, "en")).toBe(new Date(time).toLocaleDateString("en"));
  });
});

describe("syncLabel", () => {
  it.each<[string, CloudSnapshot | null, SyncLabel]>([
    ["no cloud state", null, { tone: "none", text: "Not synced" }],
    ["signed out", cloud({ kind: "signedOut" }, { signedIn: false, email: null }), { tone: "none", text: "Not synced" }],
    ["syncing", cloud({ kind: "syncing" }), { tone: "busy", text: "Syncing…" }],
    ["up to date, with the e-mail as detail", cloud({ kind: "upToDate", at: ago(90) }), { tone: "ok", text: `Synced ${words(-2, "minute")}`, detail: "ada@example.org" }],
    ["up to date without an e-mail", cloud({ kind: "upToDate", at: ago(10) }, { email: null }), { tone: "ok", text: `Synced ${words(-10, "second")}` }],
    ["conflict", cloud({ kind: "conflict", remoteVersion: 4, updatedBy: "LAPTOP" }), { tone: "bad", text: "Needs your choice" }],
    ["error, with the message as detail", cloud({ kind: "error", message: "Couldn't reach the sync service." }), { tone: "bad", text: "Sync problem", detail: "Couldn't reach the sync service." }],
    ["idle: the e-mail", cloud({ kind: "idle" }), { tone: "ok", text: "ada@example.org" }],
    ["idle without an e-mail", cloud({ kind: "idle" }, { email: null }), { tone: "ok", text: "Signed in" }],
    ["signed-out status while a session is held", cloud({ kind: "signedOut" }), { tone: "ok", text: "ada@example.org" }],
  ])("%s", (_, snapshot, expected) => {
    expect(syncLabel(snapshot, NOW, "en")).toEqual(expected);
  });
});

describe("names in the texts", () => {
  it.each([
    ["apple", "Apple"],
    ["google", "Google"],
    ["Apple", "Google"],
    [null, "Google"],
  ])("provider %j reads %s", (provider, name) => {
    expect(providerName(provider)).toBe(name);
  });

  it.each([
    ["", "another device"],
    ["LAPTOP-7", "LAPTOP-7"],
  ])("a conflict from %j names %s", (updatedBy, name) => {
    expect(conflictAuthor(updatedBy)).toBe(name);
  });
});
