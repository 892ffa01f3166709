// The appearance layer's view of this window: session environment and applying themes.

import { currentWindow } from "../bridge";
import { createAppearanceApplier } from "../themes/appearance";
import { sessionEnvironment } from "../themes/derive";
import { getState } from "../store/store";
import type { SessionEnv } from "../terminal/types";
import { sessions } from "./workspace";

/** What a new terminal session is created with, from the current settings. */
export function currentSessionEnv(): SessionEnv {
  return sessionEnvironment(getState());
}

let applier: (() => boolean) | null = null;

/** Pushes the current appearance to the page and every session of the window. */
export function applyAppearance(): void {
  if (!applier) {
    applier = createAppearanceApplier({
      root: document.documentElement,
      getState,
      sessions: () => sessions().values(),
      setWindowTheme: (theme) => currentWindow().setTheme(theme),
    });
  }
  applier();
}
