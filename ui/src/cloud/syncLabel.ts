// The one-line sync state: the dot's tone, the words, and what the words' tooltip adds.

import type { CloudSnapshot } from "./types";

export type SyncTone = "none" | "ok" | "busy" | "bad";

export interface SyncLabel {
  tone: SyncTone;
  text: string;
  detail?: string;
}

const MINUTE = 60;
const HOUR = 60;
const DAY = 24;
const MONTH_DAYS = 30;

/**
 * How long ago `time` was, in the locale's words (numeric "auto": "now", "yesterday"): seconds,
 * minutes, hours or days, each rounded from the finer unit, under 30 days; else the date. A time
 * ahead of `now` reads as now: the host's clock and the page's differ by a moment, and nothing
 * this shows has happened in the future. Empty when there is no time or it is not a date.
 */
export function relativeTime(time: string | null | undefined, now: Date = new Date(), locale?: string): string {
  if (!time) return "";
  const when = new Date(time);
  const ms = when.getTime();
  if (Number.isNaN(ms)) return "";
  const rtf = new Intl.RelativeTimeFormat(locale, { numeric: "auto" });
  // Counted from then to now, so that the past rounds like the words read: 90 s is 2 minutes ago.
  const s = Math.max(0, Math.round((now.getTime() - ms) / 1000));
  if (s < MINUTE) return rtf.format(-s, "second");
  const m = Math.round(s / MINUTE);
  if (m < HOUR) return rtf.format(-m, "minute");
  const h = Math.round(m / HOUR);
  if (h < DAY) return rtf.format(-h, "hour");
  const d = Math.round(h / DAY);
  if (d < MONTH_DAYS) return rtf.format(-d, "day");
  return when.toLocaleDateString(locale);
}

/**
 * How soon the label's words may change: every second while they count the seconds since the
 * last sync, every 30 s otherwise.
 */
export function labelRefreshMs(cloud: CloudSnapshot | null, now: Date): number {
  if (cloud?.signedIn && cloud.status.kind === "upToDate") {
    const age = now.getTime() - new Date(cloud.status.at).getTime();
    if (age < MINUTE * 1000) return 1000;
  }
  return 30_000;
}

/** The sync state in a few words, for the settings card's dot and the Connections footer. */
export function syncLabel(cloud: CloudSnapshot | null, now: Date = new Date(), locale?: string): SyncLabel {
  if (!cloud || !cloud.signedIn) return { tone: "none", text: "Not synced" };
  const status = cloud.status;
  switch (status.kind) {
    case "syncing":
      return { tone: "busy", text: "Syncing…" };
    case "upToDate":
      return { tone: "ok", text: `Synced ${relativeTime(status.at, now, locale)}`, ...(cloud.email ? { detail: cloud.email } : {}) };
    case "conflict":
      return { tone: "bad", text: "Needs your choice" };
    case "error":
      return { tone: "bad", text: "Sync problem", detail: status.message };
    default:
      return { tone: "ok", text: cloud.email ?? "Signed in" };
  }
}

/** "Google" or "Apple", as the card names the account's provider. */
export function providerName(provider: string | null): string {
  return provider === "apple" ? "Apple" : "Google";
}

/** Who saved the cloud copy a conflict is about. */
export function conflictAuthor(updatedBy: string): string {
  return updatedBy === "" ? "another device" : updatedBy;
}
