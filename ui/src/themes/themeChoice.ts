// The theme dialog's logic, kept apart from its drawing.
import type { AppearanceMode } from "./types";

export type ThemeKind = "dark" | "light";

/** Names containing the trimmed search text, case-insensitively, in list order. */
export function filterThemeNames(names: readonly string[], search: string): readonly string[] {
  const needle = search.trim().toLowerCase();
  if (needle === "") return names;
  return names.filter((name) => name.toLowerCase().includes(needle));
}

/**
 * The name an arrow key moves to: the next or previous name of the list, stopping at the ends;
 * from a name that is not in the list, the first name. Null for an empty list.
 */
export function steppedThemeName(names: readonly string[], current: string, direction: 1 | -1): string | null {
  if (names.length === 0) return null;
  const at = names.indexOf(current);
  if (at < 0) return names[0];
  return names[Math.min(names.length - 1, Math.max(0, at + direction))];
}

interface AppearanceDoc {
  appearance: { mode: AppearanceMode; lightTheme: string; darkTheme: string };
}

/**
 * Records a chosen theme in a settings copy: it becomes the theme of the edited list, and unless
 * the mode follows the system, the mode switches to that kind.
 */
export function chooseTheme(doc: AppearanceDoc, kind: ThemeKind, name: string): void {
  if (kind === "dark") doc.appearance.darkTheme = name;
  else doc.appearance.lightTheme = name;
  if (doc.appearance.mode !== "system") doc.appearance.mode = kind;
}

/** The three settings the dialog changes, as they were at some moment. */
export interface AppearanceChoice {
  mode: AppearanceMode;
  lightTheme: string;
  darkTheme: string;
}

export function appearanceChoice(doc: AppearanceDoc): AppearanceChoice {
  const { mode, lightTheme, darkTheme } = doc.appearance;
  return { mode, lightTheme, darkTheme };
}

export function sameAppearance(a: AppearanceChoice, b: AppearanceChoice): boolean {
  return a.mode === b.mode && a.lightTheme === b.lightTheme && a.darkTheme === b.darkTheme;
}

/** Puts a remembered choice back into a settings copy (leaving every other setting alone). */
export function restoreAppearance(doc: AppearanceDoc, choice: AppearanceChoice): void {
  doc.appearance.mode = choice.mode;
  doc.appearance.lightTheme = choice.lightTheme;
  doc.appearance.darkTheme = choice.darkTheme;
}

/**
 * The theme Enter keeps: the current one while the filtered list shows it, else the list's first
 * row (what the user sees at the top), or null when nothing matches.
 */
export function themeOnEnter(shown: readonly string[], current: string): string | null {
  if (shown.includes(current)) return current;
  return shown[0] ?? null;
}
