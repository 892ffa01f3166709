// The built-in colour-scheme table and scheme resolution.
import { DARK_LUMINANCE_LIMIT, relativeLuminance } from "./colors";
import { THEME_ROWS, THEME_TABLE_SOURCE } from "./generated/table";
import type { ThemeColors } from "./types";

export { THEME_TABLE_SOURCE };

export const DEFAULT_DARK_THEME = "Catppuccin Mocha";
export const DEFAULT_LIGHT_THEME = "Catppuccin Latte";

/** Scheme name → 22 comma-separated colours, in table order. */
export const themeTable: ReadonlyMap<string, string> = new Map(THEME_ROWS);

/** Every scheme name, in table order. */
export const themeNames: readonly string[] = THEME_ROWS.map(([name]) => name);

const FALLBACK = {
  background: "#1e1e2e",
  foreground: "#cdd6f4",
  normal: "#808080",
  bright: "#c0c0c0",
};

const cache = new Map<string, ThemeColors>();

/** Parses one table row; empty or missing positions fall back as documented for the table. */
export function parseThemeRow(name: string, row: string): ThemeColors {
  const parts = row.split(",");
  const at = (index: number): string | undefined => {
    const digits = parts[index]?.trim();
    return digits ? `#${digits}` : undefined;
  };
  const background = at(0) ?? FALLBACK.background;
  const foreground = at(1) ?? FALLBACK.foreground;
  const palette: string[] = [];
  for (let i = 0; i < 16; i++) palette.push(at(6 + i) ?? (i < 8 ? FALLBACK.normal : FALLBACK.bright));
  return {
    name,
    background,
    foreground,
    cursor: at(2) ?? foreground,
    cursorText: at(3) ?? background,
    selectionBackground: at(4) ?? foreground,
    selectionForeground: at(5) ?? background,
    palette,
    isDark: relativeLuminance(background) < DARK_LUMINANCE_LIMIT,
  };
}

/** The scheme of that name, or "Catppuccin Mocha" when there is none. Cached per requested name. */
export function resolveTheme(name: string): ThemeColors {
  const cached = cache.get(name);
  if (cached) return cached;
  let resolvedName = name;
  let row = themeTable.get(name);
  if (row === undefined) {
    resolvedName = DEFAULT_DARK_THEME;
    row = themeTable.get(DEFAULT_DARK_THEME) ?? "";
  }
  const theme = parseThemeRow(resolvedName, row);
  cache.set(name, theme);
  return theme;
}

/** Whether the table has a scheme of exactly that name. */
export function hasTheme(name: string): boolean {
  return themeTable.has(name);
}

const byDarkness = new Map<boolean, readonly string[]>();

/** Names whose darkness equals `dark`, in table order. */
export function themesByDarkness(dark: boolean): readonly string[] {
  let names = byDarkness.get(dark);
  if (!names) {
    names = themeNames.filter((name) => resolveTheme(name).isDark === dark);
    byDarkness.set(dark, names);
  }
  return names;
}
