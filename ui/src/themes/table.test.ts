import { describe, expect, it } from "vitest";
import {
  THEME_TABLE_SOURCE,
  parseThemeRow,
  resolveTheme,
  themeNames,
  themeTable,
  themesByDarkness,
} from "./table";

const withSchemes = THEME_TABLE_SOURCE === "schemes";

const MOCHA = {
  name: "Catppuccin Mocha",
  background: "#1e1e2e",
  foreground: "#cdd6f4",
  cursor: "#f5e0dc",
  cursorText: "#1e1e2e",
  selectionBackground: "#f5e0dc",
  selectionForeground: "#1e1e2e",
  palette: ["#45475a", "#f38ba8", "#a6e3a1", "#f9e2af", "#89b4fa", "#f5c2e7", "#94e2d5", "#bac2de",
    "#585b70", "#f7aec2", "#c2ecbf", "#fcd682", "#aeccfc", "#f398da", "#b1eae1", "#a6adc8"],
  isDark: true,
};

const LATTE = {
  name: "Catppuccin Latte",
  background: "#eff1f5",
  foreground: "#4c4f69",
  cursor: "#dc8a78",
  cursorText: "#eff1f5",
  selectionBackground: "#dc8a78",
  selectionForeground: "#eff1f5",
  palette: ["#bcc0cc", "#d20f39", "#40a02b", "#df8e1d", "#1e66f5", "#ea76cb", "#179299", "#5c5f77",
    "#acb0be", "#e7103f", "#46b02f", "#e49931", "#3878f6", "#ef95d7", "#19a1a8", "#6c6f85"],
  isDark: false,
};

describe("theme table", () => {
  it.each([MOCHA, LATTE])("resolves the reference row $name", (expected) => {
    expect(resolveTheme(expected.name)).toEqual(expected);
  });

  it("holds rows of 22 lower-case colours", () => {
    for (const [name, row] of themeTable) {
      expect(row, name).toMatch(/^[0-9a-f]{6}(,[0-9a-f]{6}){21}$/);
    }
  });

  it.runIf(withSchemes)("has 725 schemes in case-insensitive name order, 558 dark and 167 light", () => {
    expect(themeNames).toHaveLength(725);
    expect(themeNames[0]).toBe("0x96f");
    expect(themeNames.at(-1)).toBe("Zenwritten Light");
    expect(themesByDarkness(true)).toHaveLength(558);
    expect(themesByDarkness(false)).toHaveLength(167);
  });

  it.runIf(withSchemes)("counts Unikitty as light and Hot Dog Stand as dark", () => {
    expect(resolveTheme("Unikitty").isDark).toBe(false);
    expect(resolveTheme("Hot Dog Stand").isDark).toBe(true);
  });

  it("keeps table order within each darkness list", () => {
    for (const dark of [true, false]) {
      const list = themesByDarkness(dark);
      const positions = list.map((name) => themeNames.indexOf(name));
      expect([...positions].sort((a, b) => a - b)).toEqual(positions);
    }
  });
});

describe("resolveTheme", () => {
  it("resolves an unknown name to Catppuccin Mocha and caches per requested name", () => {
    const first = resolveTheme("No Such Scheme");
    expect(first).toEqual(MOCHA);
    expect(resolveTheme("No Such Scheme")).toBe(first);
    expect(resolveTheme("Catppuccin Latte")).toBe(resolveTheme("Catppuccin Latte"));
  });

  it("is case-sensitive about names", () => {
    expect(resolveTheme("catppuccin latte").name).toBe("Catppuccin Mocha");
  });
});

describe("parseThemeRow", () => {
  it("fills empty and missing positions", () => {
    const theme = parseThemeRow("Sparse", ",,,,,,ff0000");
    expect(theme).toEqual({
      name: "Sparse",
      background: "#1e1e2e",
      foreground: "#cdd6f4",
      cursor: "#cdd6f4",
      cursorText: "#1e1e2e",
      selectionBackground: "#cdd6f4",
      selectionForeground: "#1e1e2e",
      palette: ["#ff0000", ...Array<string>(7).fill("#808080"), ...Array<string>(8).fill("#c0c0c0")],
      isDark: true,
    });
  });

  it("derives the fallbacks from the given background and foreground", () => {
    const theme = parseThemeRow("Two", "ffffff,000000");
    expect(theme).toMatchObject({ cursor: "#000000", cursorText: "#ffffff", selectionBackground: "#000000", isDark: false });
  });
});
