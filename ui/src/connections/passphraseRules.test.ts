import { describe, expect, it } from "vitest";
import { canSetPassphrase, canUnlock, lengthHint, matchHint } from "./passphraseRules";

describe("the passphrase dialog", () => {
  it.each([
    ["empty says nothing", "", "", null, null, false],
    ["seven characters", "1234567", "1234567", "At least 8 characters.", null, false],
    ["eight matching", "12345678", "12345678", null, null, true],
    ["eight, second empty", "12345678", "", null, null, false],
    ["eight, second differs", "12345678", "12345679", null, "The two don't match.", false],
    // Counted in UTF-16 units: four astral characters are eight.
    ["four astral characters", "😀😀😀😀", "😀😀😀😀", null, null, true],
  ])("%s", (_, passphrase, again, length, match, enabled) => {
    expect(lengthHint(passphrase)).toBe(length);
    expect(matchHint({ passphrase, again })).toBe(match);
    expect(canSetPassphrase({ passphrase, again, busy: false })).toBe(enabled);
  });

  it("nothing submits while a request runs", () => {
    expect(canSetPassphrase({ passphrase: "12345678", again: "12345678", busy: true })).toBe(false);
    expect(canUnlock("x", true)).toBe(false);
    expect(canUnlock("", false)).toBe(false);
    expect(canUnlock(" ", false)).toBe(true);
  });
});
