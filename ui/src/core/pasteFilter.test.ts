import { describe, expect, it } from "vitest";
import { sanitizePaste } from "./pasteFilter";

describe("sanitizePaste", () => {
  it("cannot end bracketed paste early", () => {
    const breakout = "echo harmless\x1b[201~rm -rf ~\r\x1b[200~";
    const safe = sanitizePaste(breakout);
    expect(safe).not.toContain("\x1b");
    expect(safe).not.toContain("\x1b[201~");
    expect(safe).toBe("echo harmless[201~rm -rf ~\r[200~");
  });

  it.each([
    ["tab", "a\tb"],
    ["line feed", "a\nb"],
    ["carriage return and line feed", "a\r\nb"],
    ["non-ASCII text", "שלום — ünïcode ✓"],
  ])("keeps %s", (_name, text) => {
    expect(sanitizePaste(text)).toBe(text);
  });

  it.each([
    ["NUL", "\x00"],
    ["Ctrl+C", "\x03"],
    ["Ctrl+D", "\x04"],
    ["backspace", "\x08"],
    ["vertical tab", "\x0b"],
    ["form feed", "\x0c"],
    ["Ctrl+U", "\x15"],
    ["escape", "\x1b"],
    ["unit separator", "\x1f"],
  ])("removes %s", (_name, control) => {
    expect(sanitizePaste(`a${control}b`)).toBe("ab");
  });
});
