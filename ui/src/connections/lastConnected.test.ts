import { describe, expect, it } from "vitest";
import { lastConnectedRefreshMs, lastConnectedText } from "./lastConnected";

const now = new Date("2025-03-10T12:00:00Z");

describe("last connected", () => {
  it.each([
    [null, ""],
    [undefined, ""],
    ["", ""],
    ["not a date", ""],
    ["2025-03-10T12:00:00Z", "now"],
    ["2025-03-10T11:59:15Z", "45 seconds ago"],
    ["2025-03-10T11:57:00Z", "3 minutes ago"],
    ["2025-03-10T07:00:00Z", "5 hours ago"],
    ["2025-03-09T11:00:00Z", "yesterday"],
    ["2025-02-20T12:00:00Z", "18 days ago"],
    // Stamped by a PC whose clock runs ahead.
    ["2025-03-10T12:04:00Z", "now"],
  ])("%j reads %j", (value, text) => {
    expect(lastConnectedText(value, now, "en")).toBe(text);
  });

  it("30 days or more shows the date", () => {
    const value = "2025-01-02T12:00:00Z";
    expect(lastConnectedText(value, now, "en")).toBe(new Date(value).toLocaleDateString("en"));
  });
});

describe("when the labels change next", () => {
  it.each<[string, Array<string | null | undefined>, number]>([
    ["nothing to show", [null, "not a date"], 60_000],
    ["a label counting seconds", ["2025-03-10T10:00:00Z", "2025-03-10T11:59:15Z"], 1000],
    ["the rest of a minute", ["2025-03-10T11:57:20Z"], 20_000],
    ["a stamp ahead of the clock", ["2025-03-10T12:00:05Z"], 5000],
  ])("%s", (_name, values, ms) => {
    expect(lastConnectedRefreshMs(values, now)).toBe(ms);
  });
});
