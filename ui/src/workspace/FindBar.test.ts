import { describe, expect, it } from "vitest";
import { initialFindText } from "./FindBar";

describe("find bar start text", () => {
  it.each([
    ["a one-line selection, trimmed", "  needle \n", "needle"],
    ["nothing for two lines", "one\ntwo", ""],
    ["nothing for blanks", "   ", ""],
  ])("takes %s", (_name, selection, expected) => {
    expect(initialFindText(selection)).toBe(expected);
  });
});
