// Turning a resolved scheme and the settings into emulator options and UI colours.
import type { Translucency } from "../bridge/host";
import { takenAsShortcut } from "../keymap/windowKeys";
import { mixColors, withAlpha } from "./colors";
import { resolveTheme } from "./table";
import type {
  AppearanceSettings,
  EmulatorOptions,
  EmulatorTheme,
  SessionEnvironment,
  ThemeColors,
} from "./types";

/** Windows build assumed when the host did not report one. */
export const DEFAULT_WINDOWS_BUILD = 22621;

export const ACCENT_DARK = "#3ee6a8";
export const ACCENT_LIGHT = "#0b9e72";

export function emulatorTheme(theme: ThemeColors, opacity: number): EmulatorTheme {
  const p = theme.palette;
  return {
    background: withAlpha(theme.background, opacity),
    foreground: theme.foreground,
    cursor: theme.cursor,
    cursorAccent: theme.cursorText,
    selectionBackground: withAlpha(theme.selectionBackground, 0.45),
    selectionInactiveBackground: withAlpha(theme.selectionBackground, 0.25),
    black: p[0],
    red: p[1],
    green: p[2],
    yellow: p[3],
    blue: p[4],
    magenta: p[5],
    cyan: p[6],
    white: p[7],
    brightBlack: p[8],
    brightRed: p[9],
    brightGreen: p[10],
    brightYellow: p[11],
    brightBlue: p[12],
    brightMagenta: p[13],
    brightCyan: p[14],
    brightWhite: p[15],
    scrollbarSliderBackground: withAlpha(theme.foreground, 0.18),
    scrollbarSliderHoverBackground: withAlpha(theme.foreground, 0.3),
    scrollbarSliderActiveBackground: withAlpha(theme.foreground, 0.42),
  };
}

/** CSS custom properties (plus `color-scheme`) that colour the window chrome. */
export function uiColorVariables(theme: ThemeColors, opacity: number): Record<string, string> {
  const bg = theme.background;
  const fg = theme.foreground;
  const dark = theme.isDark;
  const accent = dark ? ACCENT_DARK : ACCENT_LIGHT;
  return {
    "--bg": bg,
    "--fg": fg,
    "--term-bg": withAlpha(bg, opacity),
    "--chrome": withAlpha(mixColors(bg, dark ? "#000000" : "#ffffff", dark ? 0.28 : 0.35), dark ? 0.72 : 0.78),
    "--panel": withAlpha(mixColors(bg, fg, 0.035), Math.max(opacity, 0.9)),
    "--raised": mixColors(bg, fg, dark ? 0.08 : 0.05),
    "--raised-2": mixColors(bg, fg, dark ? 0.13 : 0.09),
    "--hover": withAlpha(fg, 0.08),
    "--active": withAlpha(fg, 0.14),
    "--border": withAlpha(fg, dark ? 0.12 : 0.14),
    "--border-strong": withAlpha(fg, 0.22),
    "--muted": mixColors(fg, bg, 0.38),
    "--faint": mixColors(fg, bg, 0.58),
    "--accent": accent,
    "--accent-soft": withAlpha(accent, 0.16),
    "--accent-fg": dark ? "#06281d" : "#ffffff",
    "--warn": theme.palette[3],
    "--danger": theme.palette[1],
    "--link": theme.palette[4],
    "--code-bg": withAlpha(mixColors(bg, dark ? "#000000" : fg, dark ? 0.25 : 0.04), 0.9),
    "--shadow": dark ? "rgba(0,0,0,0.45)" : "rgba(30,30,60,0.18)",
    "color-scheme": dark ? "dark" : "light",
  };
}

/**
 * The terminal's font-family list: Hebrew first, then the user's font, then the built-in ones, and
 * last a face with Arabic glyphs, which the built-in ones lack.
 */
export const ARABIC_FALLBACK_FACE = '"DejaVu Sans Mono"';

export function fontFamilyList(family: string): string {
  const items = ['"Orvane Hebrew"'];
  const trimmed = family.trim();
  if (trimmed !== "") items.push(`"${trimmed.replaceAll('"', "")}"`);
  items.push('"Orvane Mono"', '"Cascadia Mono"', "Consolas", ARABIC_FALLBACK_FACE, "monospace");
  return items.join(", ");
}

/** Whether the dark list is in force: mode "dark", or "system" while the system prefers dark. */
type ModeSettings = { appearance: Pick<AppearanceSettings["appearance"], "mode" | "lightTheme" | "darkTheme"> };

export function prefersDarkList(settings: ModeSettings, systemDark: boolean): boolean {
  const mode = settings.appearance.mode;
  return mode === "dark" || (mode === "system" && systemDark);
}

export function selectedTheme(settings: ModeSettings, systemDark: boolean): ThemeColors {
  return resolveTheme(
    prefersDarkList(settings, systemDark) ? settings.appearance.darkTheme : settings.appearance.lightTheme,
  );
}

/** The background opacity drawn: the setting where the window can be translucent, else opaque. */
export function drawnOpacity(opacity: number, translucency: Translucency | undefined): number {
  return translucency === undefined || translucency === "available" ? opacity : 1;
}

export function emulatorOptions(
  settings: AppearanceSettings,
  theme: ThemeColors,
  opacity = settings.appearance.opacity,
): EmulatorOptions {
  return {
    fontFamily: fontFamilyList(settings.font.family),
    fontSize: settings.font.size,
    lineHeight: settings.font.lineHeight,
    fontWeight: "normal",
    fontWeightBold: "bold",
    cursorStyle: settings.terminal.cursorStyle,
    cursorBlink: settings.terminal.cursorBlink,
    cursorInactiveStyle: "outline",
    scrollback: settings.terminal.scrollback,
    theme: emulatorTheme(theme, opacity),
    minimumContrastRatio: 1,
    drawBoldTextInBrightColors: true,
    smoothScrollDuration: 0,
  };
}

/** True for key events that the window takes as shortcuts. */
export function isAppShortcut(event: KeyboardEvent): boolean {
  return takenAsShortcut(event);
}

export interface AppearanceState {
  settings: AppearanceSettings;
  systemDark: boolean;
  /** Host facts; only `windowsBuild` is read. */
  appInfo: { windowsBuild?: number | null } | null;
  /** Whether the window can be drawn translucent (translucent as set when absent). */
  translucency?: Translucency;
}

export function sessionEnvironment(state: AppearanceState): SessionEnvironment {
  const { settings } = state;
  const build = state.appInfo?.windowsBuild;
  return {
    options: emulatorOptions(
      settings,
      selectedTheme(settings, state.systemDark),
      drawnOpacity(settings.appearance.opacity, state.translucency),
    ),
    windowsBuild: typeof build === "number" && Number.isFinite(build) && build > 0 ? build : DEFAULT_WINDOWS_BUILD,
    keepAlive: settings.connections.keepAlive,
    isAppShortcut,
    rightClick: settings.terminal.rightClick,
    copyOnSelect: settings.terminal.copyOnSelect,
  };
}
