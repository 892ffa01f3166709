// The parts of the settings document and host facts that appearance reads. The store's
// SettingsDocument satisfies these structurally.

export type AppearanceMode = "system" | "light" | "dark" | (string & {});

export interface AppearanceSettings {
  appearance: {
    mode: AppearanceMode;
    lightTheme: string;
    darkTheme: string;
    opacity: number;
  };
  font: {
    family: string;
    size: number;
    lineHeight: number;
  };
  terminal: {
    cursorStyle: string;
    cursorBlink: boolean;
    scrollback: number;
    copyOnSelect: boolean;
    rightClick: string;
  };
  connections: {
    keepAlive: boolean;
  };
}

export interface ThemeColors {
  name: string;
  background: string;
  foreground: string;
  cursor: string;
  cursorText: string;
  selectionBackground: string;
  selectionForeground: string;
  /** ANSI colours 0 to 15. */
  palette: string[];
  isDark: boolean;
}

/** Colour options in the emulator's option names (a type alias, so it fits option bags). */
export type EmulatorTheme = {
  background: string;
  foreground: string;
  cursor: string;
  cursorAccent: string;
  selectionBackground: string;
  selectionInactiveBackground: string;
  black: string;
  red: string;
  green: string;
  yellow: string;
  blue: string;
  magenta: string;
  cyan: string;
  white: string;
  brightBlack: string;
  brightRed: string;
  brightGreen: string;
  brightYellow: string;
  brightBlue: string;
  brightMagenta: string;
  brightCyan: string;
  brightWhite: string;
  scrollbarSliderBackground: string;
  scrollbarSliderHoverBackground: string;
  scrollbarSliderActiveBackground: string;
};

/** Options every terminal emulator is created and updated with. */
export type EmulatorOptions = {
  fontFamily: string;
  fontSize: number;
  lineHeight: number;
  fontWeight: "normal";
  fontWeightBold: "bold";
  cursorStyle: string;
  cursorBlink: boolean;
  cursorInactiveStyle: "outline";
  scrollback: number;
  theme: EmulatorTheme;
  minimumContrastRatio: number;
  drawBoldTextInBrightColors: boolean;
  smoothScrollDuration: number;
};

/** What a terminal session is given besides its source (see the terminal view). */
export interface SessionEnvironment {
  options: EmulatorOptions;
  windowsBuild: number;
  keepAlive: boolean;
  isAppShortcut: (event: KeyboardEvent) => boolean;
  rightClick: string;
  copyOnSelect: boolean;
}
