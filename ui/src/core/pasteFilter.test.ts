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
    ["the letters just above the C1 range", "\u00a0\u00a1é"],
    ["delete, just below the C1 range", "a\x7fb"],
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

  // Every C1 control, by code point: the single-character CSI, string
  // terminator and OSC most of all.
  const c1 = Array.from({ length: 0x20 }, (_, i) => 0x80 + i);
  it.each(c1.map((cp) => [`U+${cp.toString(16).toUpperCase().padStart(4, "0")}`, String.fromCharCode(cp)]))(
    "removes the C1 control %s",
    (_name, control) => {
      expect(sanitizePaste(`a${control}b`)).toBe("ab");
    },
  );

  it("cannot start a control sequence with the one-character CSI", () => {
    expect(sanitizePaste("ls\u009b201~\u009d0;title\u009c")).toBe("ls201~0;title");
  });
});
