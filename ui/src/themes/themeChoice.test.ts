import { describe, expect, it } from "vitest";
import { appearanceChoice, chooseTheme, filterThemeNames, restoreAppearance, sameAppearance, steppedThemeName, themeOnEnter } from "./themeChoice";

const names = ["Ayu", "Ayu Mirage", "Dracula", "Nord"];

describe("theme list navigation", () => {
  it.each<[string, string[]]>([
    ["", names],
    ["  AYU ", ["Ayu", "Ayu Mirage"]],
    ["mir", ["Ayu Mirage"]],
    ["zzz", []],
  ])("search %j", (search, expected) => {
    expect(filterThemeNames(names, search)).toEqual(expected);
  });

  it.each<[string, 1 | -1, string | null]>([
    ["Ayu", 1, "Ayu Mirage"],
    ["Nord", 1, "Nord"],
    ["Ayu", -1, "Ayu"],
    ["Dracula", -1, "Ayu Mirage"],
    ["Not Listed", 1, "Ayu"],
    ["Not Listed", -1, "Ayu"],
  ])("from %s by %d", (current, direction, expected) => {
    expect(steppedThemeName(names, current, direction)).toBe(expected);
  });

  it("has nowhere to go in an empty list", () => {
    expect(steppedThemeName([], "Ayu", 1)).toBeNull();
  });
});

describe("chooseTheme", () => {
  const doc = (mode: string) => ({ appearance: { mode, lightTheme: "L", darkTheme: "D" } });

  it.each([
    ["light", "dark", "Dracula", { mode: "dark", lightTheme: "L", darkTheme: "Dracula" }],
    ["dark", "light", "Ayu Light", { mode: "light", lightTheme: "Ayu Light", darkTheme: "D" }],
    ["system", "dark", "Dracula", { mode: "system", lightTheme: "L", darkTheme: "Dracula" }],
    ["system", "light", "Ayu Light", { mode: "system", lightTheme: "Ayu Light", darkTheme: "D" }],
  ] as const)("in %s mode, a %s pick of %s", (mode, kind, name, expected) => {
    const d = doc(mode);
    chooseTheme(d, kind, name);
    expect(d.appearance).toEqual(expected);
  });
});

describe("Enter after a search", () => {
  it.each<[string, string[], string | null]>([
    ["the current theme while it is shown", ["Ayu", "Dracula"], "Dracula"],
    ["the first row when the current theme is filtered out", ["Ayu Mirage", "Nord"], "Ayu Mirage"],
    ["nothing when no theme matches", [], null],
  ])("keeps %s", (_, shown, expected) => {
    expect(themeOnEnter(shown, "Dracula")).toBe(expected);
  });
});

describe("taking a preview back", () => {
  it("restores mode and both themes, and nothing else", () => {
    const opened: { appearance: { mode: "system" | "light" | "dark"; lightTheme: string; darkTheme: string; opacity: number } } = { appearance: { mode: "system", lightTheme: "Ayu Light", darkTheme: "Nord", opacity: 0.8 } };
    const remembered = appearanceChoice(opened);
    const doc = structuredClone(opened);
    chooseTheme(doc, "dark", "Dracula");
    doc.appearance.mode = "dark";
    doc.appearance.opacity = 0.6;
    expect(sameAppearance(appearanceChoice(doc), remembered)).toBe(false);
    restoreAppearance(doc, remembered);
    expect(doc.appearance).toEqual({ ...opened.appearance, opacity: 0.6 });
    expect(sameAppearance(appearanceChoice(doc), remembered)).toBe(true);
  });
});
