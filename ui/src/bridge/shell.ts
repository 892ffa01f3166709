// Shell facilities: system browser, clipboard, dialogs and the window itself.
// In a plain browser each falls back to the browser's own means.

import { host, windowLabel } from "./host";

async function shellOp<T>(op: string, args?: Record<string, unknown>): Promise<T> {
  const h = host();
  if (!h) throw new Error(`${op} is not available in the preview`);
  return (await h.shell(op, args)) as T;
}

/** Opens a URL with the system browser. */
export async function openUrl(url: string): Promise<void> {
  if (host()) {
    await shellOp("openUrl", { url });
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

/** Clipboard text; an absent value reads as the empty string. */
export async function readClipboard(): Promise<string> {
  if (host()) return (await shellOp<string | null>("clipboardRead")) ?? "";
  return (await navigator.clipboard?.readText?.()) ?? "";
}

/** Writes clipboard text; an empty text is not written. */
export async function writeClipboard(text: string): Promise<void> {
  if (text === "") return;
  if (host()) {
    await shellOp("clipboardWrite", { text });
    return;
  }
  await navigator.clipboard?.writeText?.(text);
}

/** The primary selection's text (what was selected last); "" when none, and in the preview. */
export async function readPrimary(): Promise<string> {
  if (!host()) return "";
  return (await shellOp<string | null>("primaryRead")) ?? "";
}

/** Sets the primary selection; an empty text is not written, and the preview has none. */
export async function writePrimary(text: string): Promise<void> {
  if (text === "" || !host()) return;
  await shellOp("primaryWrite", { text });
}

/** A single-file open dialog; the chosen path or null. */
export async function openFileDialog(title: string, defaultPath: string): Promise<string | null> {
  if (!host()) return null;
  return (await shellOp<string | null>("openFileDialog", { title, defaultPath })) ?? null;
}

/** A native warning box with the OK label and "Cancel"; true only for OK. */
export async function confirm(message: string, title = "Orvane", okLabel = "OK"): Promise<boolean> {
  if (!host()) return window.confirm(message);
  return (await shellOp<boolean>("confirm", { message, title, okLabel })) === true;
}

/**
 * Tells the host that the page has just dropped a large part of its objects, such as a closed
 * terminal, so that the web process collects them soon instead of at the engine's own pace.
 * True once a collection has run.
 */
export async function releaseMemory(): Promise<boolean> {
  if (!host()) return false;
  return (await shellOp<boolean>("memory.release")) === true;
}

/** The layout this window was opened with from the last session (given once), or null. */
export async function sessionRestore(): Promise<unknown> {
  if (!host()) return null;
  return (await shellOp<unknown>("session.restore")) ?? null;
}

/** The folder this window's first shell starts in, when another window opened it with one (given once). */
export async function windowStartFolder(): Promise<string | null> {
  if (!host()) return null;
  const folder = await shellOp<unknown>("window.startFolder");
  return typeof folder === "string" && folder !== "" ? folder : null;
}

/** Keeps this window's layout for the next start; null keeps nothing. */
export async function sessionSave(layout: object | null): Promise<void> {
  if (!host()) return;
  await shellOp("session.save", { layout });
}

export interface WindowSize {
  width: number;
  height: number;
  maximized: boolean;
  fullscreen: boolean;
}

/** An edge or corner of the window that a resize drag starts from. */
export type WindowEdge = "top" | "bottom" | "left" | "right" | "top-left" | "top-right" | "bottom-left" | "bottom-right";

export interface WindowHandle {
  label: string;
  show(): Promise<void>;
  close(): Promise<void>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  isMaximized(): Promise<boolean>;
  setTitle(title: string): Promise<void>;
  setFocus(): Promise<void>;
  setTheme(theme: "dark" | "light" | null): Promise<void>;
  setFullscreen(value: boolean): Promise<void>;
  isFullscreen(): Promise<boolean>;
  setAlwaysOnTop(value: boolean): Promise<void>;
  startDragging(): Promise<void>;
  startResize(edge: WindowEdge): Promise<void>;
  /** Hides the tooltip the engine shows for a title, until the pointer next moves onto one. */
  hideTooltip(): Promise<void>;
  interceptClose(value: boolean): Promise<void>;
  onResized(handler: (size: WindowSize) => void): () => void;
  onCloseRequested(handler: () => void): () => void;
}

function hostWindow(): WindowHandle {
  const h = host()!;
  const op = async (name: string, args?: Record<string, unknown>) => {
    await h.shell(name, args);
  };
  return {
    label: h.windowLabel,
    show: () => op("window.show"),
    close: () => op("window.close"),
    minimize: () => op("window.minimize"),
    toggleMaximize: () => op("window.toggleMaximize"),
    isMaximized: async () => (await h.shell("window.isMaximized")) === true,
    setTitle: (title) => op("window.setTitle", { title }),
    setFocus: () => op("window.setFocus"),
    setTheme: (theme) => op("window.setTheme", { theme }),
    setFullscreen: (value) => op("window.setFullscreen", { value }),
    isFullscreen: async () => (await h.shell("window.isFullscreen")) === true,
    setAlwaysOnTop: (value) => op("window.setAlwaysOnTop", { value }),
    startDragging: () => op("window.startDragging"),
    startResize: (edge) => op("window.startResize", { edge }),
    hideTooltip: () => op("window.hideTooltip"),
    interceptClose: (value) => op("window.interceptClose", { value }),
    onResized: (handler) => h.listen("window-resized", (payload) => handler(payload as WindowSize)),
    onCloseRequested: (handler) => h.listen("window-close-requested", () => handler()),
  };
}

function previewWindow(): WindowHandle {
  const nothing = async () => {};
  return {
    label: windowLabel(),
    show: nothing,
    close: nothing,
    minimize: nothing,
    toggleMaximize: nothing,
    isMaximized: async () => false,
    setTitle: async (title) => {
      document.title = title;
    },
    setFocus: nothing,
    setTheme: nothing,
    setFullscreen: nothing,
    isFullscreen: async () => false,
    setAlwaysOnTop: nothing,
    startDragging: nothing,
    startResize: nothing,
    hideTooltip: nothing,
    interceptClose: nothing,
    onResized: () => () => {},
    onCloseRequested: () => () => {},
  };
}

let cached: WindowHandle | null = null;

/** The current window, obtained once and cached. */
export function currentWindow(): WindowHandle {
  if (!cached) cached = host() ? hostWindow() : previewWindow();
  return cached;
}

/** Test hook: the next currentWindow() looks for the host again. */
export function resetCurrentWindow(): void {
  cached = null;
}
