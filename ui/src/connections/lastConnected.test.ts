import { describe, expect, it } from "vitest";
import { lastConnectedText } from "./lastConnected";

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
