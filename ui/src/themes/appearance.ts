// Pushing the appearance to the page and to every terminal session of the window.
import { drawnOpacity, selectedTheme, sessionEnvironment, uiColorVariables, type AppearanceState } from "./derive";
import type { EmulatorOptions, SessionEnvironment } from "./types";

/** The part of a terminal session that follows appearance changes. */
export interface AppearanceTarget {
  applyOptions(options: EmulatorOptions, env: Partial<Omit<SessionEnvironment, "options" | "windowsBuild">>): void;
}

export interface AppearanceDeps {
  /** The document's root element (receives the custom properties and `data-theme`). */
  root: HTMLElement;
  /** Current state of the window's store. */
  getState: () => AppearanceState;
  /** Every registered session of the window. */
  sessions: () => Iterable<AppearanceTarget>;
  /** Tells the native window to follow ("dark" or "light"); failures are ignored. */
  setWindowTheme?: (theme: "dark" | "light") => Promise<unknown> | void;
}

/**
 * The text that decides whether anything needs applying: the theme name, the emulator options
 * and the three environment values a session reads.
 */
export function appearanceSignature(themeName: string, env: SessionEnvironment): string {
  return JSON.stringify([themeName, env.options, env.keepAlive, env.rightClick, env.copyOnSelect]);
}

export function applyColorVariables(root: HTMLElement, variables: Record<string, string>, dark: boolean): void {
  for (const [name, value] of Object.entries(variables)) {
    if (name === "color-scheme") root.style.colorScheme = value;
    else root.style.setProperty(name, value);
  }
  root.dataset.theme = dark ? "dark" : "light";
}

/**
 * Makes the window's `applyAppearance`. It returns true when it applied something and false when
 * the signature was unchanged.
 */
export function createAppearanceApplier(deps: AppearanceDeps): () => boolean {
  let lastSignature = "";
  return function applyAppearance(): boolean {
    const state = deps.getState();
    const theme = selectedTheme(state.settings, state.systemDark);
    const env = sessionEnvironment(state);
    const opaque = (state.translucency ?? "available") !== "available";
    const signature = `${appearanceSignature(theme.name, env)}${opaque ? " opaque" : ""}`;
    if (signature === lastSignature) return false;
    lastSignature = signature;

    const opacity = drawnOpacity(state.settings.appearance.opacity, state.translucency);
    applyColorVariables(deps.root, uiColorVariables(theme, opacity), theme.isDark);
    // Where the window cannot be translucent the page paints every pixel opaque: a translucent
    // area would otherwise be laid over the pixels it had before.
    if (opaque) deps.root.dataset.opaque = "";
    else delete deps.root.dataset.opaque;
    if (deps.setWindowTheme) {
      try {
        Promise.resolve(deps.setWindowTheme(theme.isDark ? "dark" : "light")).catch(() => {});
      } catch {
        // the native window may refuse; the page is already coloured
      }
    }
    const { options, keepAlive, isAppShortcut, rightClick, copyOnSelect } = env;
    for (const session of deps.sessions()) {
      session.applyOptions(options, { keepAlive, isAppShortcut, rightClick, copyOnSelect });
    }
    return true;
  };
}
