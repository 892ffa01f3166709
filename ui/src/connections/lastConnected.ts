// "3 minutes ago" for a connection's last launch.

const MINUTE = 60;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/**
 * The time since `lastConnected` in the locale's words (numeric "auto": "now", "yesterday"),
 * in seconds, minutes, hours or days under 30 days, else the local date; a time ahead of `now`
 * reads as now. Empty when there is no time or it is not a date.
 */
export function lastConnectedText(value: string | null | undefined, now: Date, locale?: string): string {
  if (!value) return "";
  const when = new Date(value);
  const ms = when.getTime();
  if (Number.isNaN(ms)) return "";
  // A time ahead of now (another PC's clock runs fast) reads as now: nothing here is in the future.
  const seconds = Math.min(0, Math.round((ms - now.getTime()) / 1000));
  const size = Math.abs(seconds);
  const rtf = new Intl.RelativeTimeFormat(locale, { numeric: "auto" });
  if (size < MINUTE) return rtf.format(seconds, "second");
  if (size < HOUR) return rtf.format(Math.trunc(seconds / MINUTE), "minute");
  if (size < DAY) return rtf.format(Math.trunc(seconds / HOUR), "hour");
  if (size < 30 * DAY) return rtf.format(Math.trunc(seconds / DAY), "day");
  return when.toLocaleDateString(locale);
}

/**
 * How long until the soonest of these labels reads differently: a second while one counts
 * seconds, else the rest of its minute, hour or day; a minute when none changes sooner.
 */
export function lastConnectedRefreshMs(values: ReadonlyArray<string | null | undefined>, now: Date): number {
  let wait = MINUTE * 1000;
  for (const value of values) {
    const ms = value ? new Date(value).getTime() : Number.NaN;
    if (Number.isNaN(ms)) continue;
    const age = now.getTime() - ms;
    if (age < 0) {
      // Stamped ahead of this clock: "now" until that time comes.
      wait = Math.min(wait, -age);
      continue;
    }
    if (age < MINUTE * 1000) return 1000;
    const step = age < HOUR * 1000 ? MINUTE : age < DAY * 1000 ? HOUR : DAY;
    wait = Math.min(wait, step * 1000 - (age % (step * 1000)));
  }
  return Math.max(1000, wait);
}
