// The host transport injected by the native shell before any page script runs.
// Absent in a plain browser, where the preview backend answers instead.

import { platformFromUserAgent, type DesktopPlatform } from "../core/platform";

export interface HostChannel {
  id: number;
  toJSON(): { __orvaneChannel: number };
  close(): void;
}

export type ChannelHandler = (message: unknown) => void | Promise<unknown>;

export interface OrvaneHost {
  windowLabel: string;
  ptyKind: "posix" | "conpty";
  /** How terminals draw in this web view: WebGL with a GPU, the DOM renderer without one. */
  terminalRenderer?: "webgl" | "dom";
  /** Whether the window can be drawn translucent as the page starts (later changes come as events). */
  translucency?: string;
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  channel(handler: ChannelHandler): HostChannel;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  shell(op: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __ORVANE__?: OrvaneHost;
  }
}

export function host(): OrvaneHost | null {
  return typeof window !== "undefined" && window.__ORVANE__ ? window.__ORVANE__ : null;
}

export function isPreview(): boolean {
  return host() === null;
}

/** This window's label: "main", "orvane-1", ... ("main" in a plain browser). */
export function windowLabel(): string {
  return host()?.windowLabel ?? "main";
}

/** Whether terminals should draw with WebGL (the host says so; a plain browser may). */
export function usesWebgl(): boolean {
  return (host()?.terminalRenderer ?? "webgl") === "webgl";
}

/**
 * Whether the window can be drawn translucent: "available", or why not: "no-gpu" (the engine
 * paints on the CPU) or "no-compositor" (no compositing window manager runs).
 */
export type Translucency = "available" | "no-gpu" | "no-compositor";

/** Reads a translucency the host reported; anything else counts as available. */
export function toTranslucency(value: unknown): Translucency {
  return value === "no-gpu" || value === "no-compositor" ? value : "available";
}

/** The window's translucency as the page started ("available" in a plain browser). */
export function hostTranslucency(): Translucency {
  return toTranslucency(host()?.translucency);
}

/** Whether the host runs terminals in Windows pseudo consoles. */
export function usesConpty(): boolean {
  return host()?.ptyKind === "conpty";
}

/** The desktop the page runs on, as its web view's user agent names it. */
export function desktopPlatform(): DesktopPlatform {
  return platformFromUserAgent(typeof navigator === "undefined" ? "" : navigator.userAgent);
}
