import { describe, expect, it } from "vitest";
import { defaultSettings, normalizeSettings, serializeSettings } from "./settings";

describe("normalizeSettings", () => {
  it.each([
    ["null", null],
    ["an array", [1, 2]],
    ["a bare string", "hello"],
    ["a number", 42],
    ["an empty object", {}],
  ])("gives the defaults for %s", (_name, value) => {
    expect(normalizeSettings(value)).toEqual(defaultSettings);
  });

  it("clamps a too large font size and keeps the other font keys at their defaults", () => {
    const doc = normalizeSettings({ font: { size: 100 } });
    expect(doc.font).toEqual({ ...defaultSettings.font, size: 40 });
  });

  it.each([
    ["a string where a number is expected", { font: { size: "16" } }, (d: ReturnType<typeof normalizeSettings>) => d.font.size, 14],
    ["null where a number is expected", { font: { size: null } }, (d: ReturnType<typeof normalizeSettings>) => d.font.size, 14],
    ["a fractional scrollback", { terminal: { scrollback: 1234.6 } }, (d: ReturnType<typeof normalizeSettings>) => d.terminal.scrollback, 1235],
    ["a negative scrollback", { terminal: { scrollback: -5 } }, (d: ReturnType<typeof normalizeSettings>) => d.terminal.scrollback, 0],
    ["an unknown update mode", { updates: { mode: "never" } }, (d: ReturnType<typeof normalizeSettings>) => d.updates.mode, "check"],
    ["a known update mode", { updates: { mode: "off" } }, (d: ReturnType<typeof normalizeSettings>) => d.updates.mode, "off"],
    ["an unknown cursor style", { terminal: { cursorStyle: "beam" } }, (d: ReturnType<typeof normalizeSettings>) => d.terminal.cursorStyle, "beam"],
    ["an opacity below the range", { appearance: { opacity: 0.1 } }, (d: ReturnType<typeof normalizeSettings>) => d.appearance.opacity, 0.5],
    ["a line height above the range", { font: { lineHeight: 3 } }, (d: ReturnType<typeof normalizeSettings>) => d.font.lineHeight, 2],
    ["a wide AI panel", { panels: { aiWidth: 5000 } }, (d: ReturnType<typeof normalizeSettings>) => d.panels.aiWidth, 900],
    ["a narrow connections panel", { panels: { connectionsWidth: 10 } }, (d: ReturnType<typeof normalizeSettings>) => d.panels.connectionsWidth, 220],
    ["a boolean given as text", { terminal: { copyOnSelect: "true" } }, (d: ReturnType<typeof normalizeSettings>) => d.terminal.copyOnSelect, false],
    ["a group given as a number", { font: 3 }, (d: ReturnType<typeof normalizeSettings>) => d.font.size, 14],
  ])("handles %s", (_name, value, pick, expected) => {
    expect(pick(normalizeSettings(value))).toBe(expected);
  });

  it.each([NaN, Infinity, -Infinity])("clamps the non-finite value %s to the lower bound", (value) => {
    // JSON cannot carry these, but a change made in the UI can.
    const doc = normalizeSettings({ font: { size: value }, terminal: { scrollback: value }, appearance: { opacity: value } });
    expect(doc.font.size).toBe(8);
    expect(doc.terminal.scrollback).toBe(0);
    expect(doc.appearance.opacity).toBe(0.5);
  });

  it("drops keys that are not in the schema and keeps the key order", () => {
    const doc = normalizeSettings({ extra: 1, font: { size: 12, weird: true }, version: 3 });
    const text = serializeSettings(doc);
    expect(text).not.toContain("extra");
    expect(text).not.toContain("weird");
    expect(Object.keys(JSON.parse(text) as object)).toEqual(["version", "appearance", "font", "terminal", "ai", "connections", "updates", "panels"]);
    expect(doc.version).toBe(3);
  });

  it("never shares objects with the defaults", () => {
    const doc = normalizeSettings({});
    doc.font.size = 30;
    expect(defaultSettings.font.size).toBe(14);
  });
});
