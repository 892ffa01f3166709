import { describe, expect, it, vi } from "vitest";
import { initialFindText } from "./FindBar";
import { NO_TOGGLES, runFind, validFindText, type FindStep } from "./findSearch";

describe("find bar start text", () => {
  it.each([
    ["a one-line selection, trimmed", "  needle \n", "needle"],
    ["nothing for two lines", "one\ntwo", ""],
    ["nothing for blanks", "   ", ""],
  ])("takes %s", (_name, selection, expected) => {
    expect(initialFindText(selection)).toBe(expected);
  });
});

describe("find steps", () => {
  const target = () => ({ findNext: vi.fn(() => true), findPrevious: vi.fn(() => true), clearDecorations: vi.fn() });

  it.each<[string, FindStep, "findNext" | "findPrevious", boolean]>([
    ["a new text starts again at the newest match, searching upwards", "fresh", "findPrevious", true],
    ["Enter goes to the next older match", "next", "findPrevious", false],
    ["Shift+Enter goes back to a newer match", "previous", "findNext", false],
  ])("%s", (_, step, call, clears) => {
    const search = target();
    const clearSelection = vi.fn();
    runFind(search, clearSelection, "needle", NO_TOGGLES, step);
    expect(search[call]).toHaveBeenCalledWith("needle", expect.objectContaining({ caseSensitive: false, wholeWord: false, regex: false }));
    expect(search[call === "findNext" ? "findPrevious" : "findNext"]).not.toHaveBeenCalled();
    expect(clearSelection).toHaveBeenCalledTimes(clears ? 1 : 0);
  });

  it("passes the toggles and the match colours to the search", () => {
    const search = target();
    runFind(search, () => {}, "^err", { caseSensitive: true, wholeWord: true, regex: true }, "fresh");
    expect(search.findPrevious).toHaveBeenCalledWith("^err", {
      caseSensitive: true,
      wholeWord: true,
      regex: true,
      decorations: expect.objectContaining({ matchBackground: "#f9e2af55", activeMatchBackground: "#3ee6a8aa" }) as unknown,
    });
  });

  it.each([
    ["an empty text", "", false],
    ["a broken regular expression", "(unclosed", true],
  ])("clears the highlights for %s instead of searching", (_, text, regex) => {
    const search = target();
    runFind(search, () => {}, text, { ...NO_TOGGLES, regex }, "fresh");
    expect(search.clearDecorations).toHaveBeenCalled();
    expect(search.findPrevious).not.toHaveBeenCalled();
    expect(validFindText(text, regex)).toBe(text === "");
  });
});
