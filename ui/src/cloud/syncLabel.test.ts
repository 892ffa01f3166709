import { describe, expect, it } from "vitest";
import { conflictAuthor, labelRefreshMs, providerName, relativeTime, syncLabel, type SyncLabel } from "./syncLabel";
import type { CloudSnapshot, SyncStatus } from "./types";

const NOW = new Date("2026-12-14T12:00:00Z");
const ago = (seconds: number) => new Date(NOW.getTime() - seconds * 1000).toISOString();
const ahead = (seconds: number) => ago(-seconds);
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
    notice: null,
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
    // The host's clock runs a little ahead of the page's: a time to come reads as now.
    ["half a second ahead", new Date(NOW.getTime() + 500).toISOString(), words(0, "second")],
    ["3 seconds ahead", ahead(3), words(0, "second")],
    ["5 minutes ahead", ahead(5 * 60), words(0, "second")],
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
    ["conflict", cloud({ kind: "conflict", remoteVersion: 4, updatedBy: "LAPTOP", passphraseDiffers: false }), { tone: "bad", text: "Needs your choice" }],
    ["error, with the message as detail", cloud({ kind: "error", message: "Couldn't reach the sync service." }), { tone: "bad", text: "Sync problem", detail: "Couldn't reach the sync service." }],
    ["idle: the e-mail", cloud({ kind: "idle" }), { tone: "ok", text: "ada@example.org" }],
    ["idle without an e-mail", cloud({ kind: "idle" }, { email: null }), { tone: "ok", text: "Signed in" }],
    ["signed-out status while a session is held", cloud({ kind: "signedOut" }), { tone: "ok", text: "ada@example.org" }],
  ])("%s", (_, snapshot, expected) => {
    expect(syncLabel(snapshot, NOW, "en")).toEqual(expected);
  });
});

describe("labelRefreshMs", () => {
  it.each<[string, CloudSnapshot | null, number]>([
    ["synced a moment ago: the seconds count", cloud({ kind: "upToDate", at: ago(5) }), 1000],
    ["synced 59 seconds ago", cloud({ kind: "upToDate", at: ago(59) }), 1000],
    ["synced by a clock ahead of this one", cloud({ kind: "upToDate", at: ahead(3) }), 1000],
    ["synced a minute ago: minutes from now on", cloud({ kind: "upToDate", at: ago(60) }), 30_000],
    ["synced at a time that is not a date", cloud({ kind: "upToDate", at: "soon" }), 30_000],
    ["syncing", cloud({ kind: "syncing" }), 30_000],
    ["signed out", cloud({ kind: "upToDate", at: ago(5) }, { signedIn: false }), 30_000],
    ["no cloud state", null, 30_000],
  ])("%s", (_, snapshot, ms) => {
    expect(labelRefreshMs(snapshot, NOW)).toBe(ms);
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
