// A window's start-up: runs once, and the window always shows in the end.

import { appInfo, currentWindow, listen, listProfiles, toTranslucency, vaultSnapshot, windowStartFolder } from "../bridge";
import { followCloud } from "../cloud/cloudActions";
import type { VaultSnapshot } from "../core/types";
import { installWindowKeyHandler } from "../keymap";
import { installWheelZoom, zoomText } from "../themes/zoom";
import { loadSettings, subscribeSettingsChanges, updateSettings } from "../store/settings";
import { getState, setState, store, watchSystemScheme } from "../store/store";
import { runAction } from "./actions";
import { applyAppearance } from "./environment";
import { loadEmulator } from "../terminal/emulator";
import { installInspector } from "./inspect";
import { askSavedLayout, keepSession, savedLayout } from "./sessionKeeper";
import { closeWindow, openProfileTab, restoreLayout } from "./workspace";

/** Longest wait for the built-in fonts before the first terminal opens anyway. */
const FONT_WAIT_MS = 3000;

let started = false;

async function waitForFonts(): Promise<void> {
  const fonts = typeof document !== "undefined" ? document.fonts : undefined;
  if (!fonts || typeof fonts.load !== "function") return;
  const loads = Promise.all([
    fonts.load('14px "Orvane Mono"'),
    fonts.load('bold 14px "Orvane Mono"'),
    fonts.load('14px "Orvane Hebrew"', "א"),
  ]).catch(() => undefined);
  await Promise.race([loads, new Promise((resolve) => setTimeout(resolve, FONT_WAIT_MS))]);
}

/** Longest wait for the shown window's first frame (a page that is not visible gets none). */
const FRAME_WAIT_MS = 100;

/** Resolves once the next frame has been drawn, or after FRAME_WAIT_MS. */
function nextFrame(): Promise<void> {
  if (typeof requestAnimationFrame !== "function") return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, FRAME_WAIT_MS);
    // The frame is drawn after its callbacks run; the task after it comes once it is.
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(timer);
        resolve();
      }, 0),
    );
  });
}

/** A named moment of the start-up, for bench/window/startup_marks.mjs (a no-op without timing). */
function mark(name: string, detail?: Record<string, unknown>): void {
  if (typeof performance !== "undefined" && typeof performance.mark === "function")
    performance.mark(`orvane:${name}`, detail && { detail });
}

export async function startWindow(mountPage: () => void = () => {}): Promise<void> {
  if (started) return;
  started = true;
  mark("script");
  installInspector();

  // Listen before asking for the snapshots: a change announced while they are on their way (a
  // connection saved from another window, say) is at least as new as what they return.
  let vaultAnnounced = false;
  listen<VaultSnapshot>("vault-changed", (vault) => {
    vaultAnnounced = true;
    setState({ vault });
  });
  // Whether the window can be translucent follows the screen's compositing manager.
  listen<{ translucency?: unknown }>("translucency-changed", (payload) =>
    setState({ translucency: toTranslucency(payload?.translucency) }),
  );
  // The cloud state likewise: asked for now, followed from here on.
  void followCloud().loaded;

  // The settings decide the window's colours: the window shows as soon as they are applied, and
  // the rest of the start-up (snapshots, fonts, the first terminal) happens in the shown window.
  const snapshots = Promise.all([
    appInfo().catch(() => null),
    listProfiles().catch(() => []),
    vaultSnapshot().catch(() => null),
  ]);
  const lastLayout = askSavedLayout();
  // A window opened from another one starts its shell in that one's folder.
  const startFolder = windowStartFolder().catch(() => null);
  await loadSettings();
  // Whether the window was already on the screen: it should not be before the show asked below.
  mark("settings", { visibility: typeof document === "undefined" ? undefined : document.visibilityState });
  // The host shows the window with the focus in it, in one step; if this fails, it shows the
  // window on its own after a while. Asked for first, so that the window maps while the page
  // renders below: nothing is drawn before this task ends, so the first frame has the applied
  // colours and the rendered page.
  const win = currentWindow();
  const shown = win.show().catch(() => {});
  applyAppearance();
  watchSystemScheme();
  store.subscribe((state, prev) => {
    if (state.settings !== prev.settings || state.systemDark !== prev.systemDark || state.translucency !== prev.translucency)
      applyAppearance();
  });

  mountPage();
  mark("rendered");
  // The emulator's chunk takes the page's thread for 20-odd ms as it is evaluated; started only
  // once the shown window has drawn its first frame, or the window would stay blank meanwhile.
  await shown;
  await nextFrame();
  mark("drawn");
  const emulatorLoaded = loadEmulator();

  const [info, profiles, vault] = await snapshots;
  setState({ appInfo: info, profiles: Array.isArray(profiles) ? profiles : [] });
  if (!vaultAnnounced) setState({ vault });

  await waitForFonts();
  await emulatorLoaded;
  const layout = await savedLayout(lastLayout);
  if (!layout || !restoreLayout(layout)) openProfileTab(undefined, (await startFolder) ?? undefined);
  mark("terminal");
  keepSession();
  setState({ ready: true });

  setState({ maximized: await win.isMaximized().catch(() => false) });
  win.onResized((size) => setState({ maximized: !!size?.maximized, fullscreen: !!size?.fullscreen }));

  win.onCloseRequested(() => void closeWindow());
  await win.interceptClose(true).catch(() => {});

  subscribeSettingsChanges();

  installWindowKeyHandler(window, { runAction, isDialogOpen: () => getState().modal !== null });
  installWheelZoom(window, (step) => zoomText(step, updateSettings));
}
