// The terminal emulator and its add-ons live in their own chunk: the window's first paint needs
// none of them, so the start-up bundle does not wait for them. The page's head preloads the chunk
// (ui/scripts/startupPreloads.ts), and the start-up takes it once the shown window has drawn
// its first frame.
// Everything that makes an emulator waits for loadEmulator() once; after that, emulator() is
// synchronous.

import type * as Modules from "./emulatorModules";

export type EmulatorModules = typeof Modules;

let loaded: EmulatorModules | undefined;
let loading: Promise<EmulatorModules> | undefined;

/** Loads the emulator's chunk (once); later calls return the same promise. */
export function loadEmulator(): Promise<EmulatorModules> {
  loading ??= import("./emulatorModules").then(
    (modules) => (loaded = modules),
    (error: unknown) => {
      loading = undefined;
      throw error;
    },
  );
  return loading;
}

/** The loaded emulator; throws when loadEmulator() has not finished yet. */
export function emulator(): EmulatorModules {
  if (!loaded) throw new Error("The terminal emulator isn't loaded yet.");
  return loaded;
}
