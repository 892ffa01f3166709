// While a program floods the terminal, drawing every animation frame takes a good share of the
// page's time from parsing (each frame redraws the whole screen and the web view paints it), and
// nobody reads text flying past at 60 frames a second. So while more than FLOOD_BACKLOG_BYTES wait
// to be parsed, frames come at most every FLOOD_FRAME_MS; with a short backlog (typing, prompts,
// ordinary output) every frame is drawn as before. Once the backlog is parsed, a frame held back
// goes to the next animation frame (release), so the end of the output is never late.

import type { Terminal } from "@xterm/xterm";
import { debouncerOf, type FrameClock } from "./renderNow";

export const FLOOD_BACKLOG_BYTES = 256 * 1024;
export const FLOOD_FRAME_MS = 100;

interface Timers {
  now(): number;
  setTimeout(callback: () => void, ms: number): number;
  clearTimeout(handle: number): void;
}

type Pending = { frame: number } | { timer: number; callback: FrameRequestCallback };

export interface PacedFrameClock extends FrameClock {
  /** A frame held back for the flood is asked for now. */
  release(): void;
}

/**
 * A frame clock that holds frames back while backlog() is above the flood mark and the last frame
 * was less than FLOOD_FRAME_MS ago.
 */
export function pacedFrameClock(frames: FrameClock, timers: Timers, backlog: () => number): PacedFrameClock {
  const pending = new Map<number, Pending>();
  let nextHandle = 1;
  let lastFrame = -Infinity;

  const requestFrame = (handle: number, callback: FrameRequestCallback) => {
    const frame = frames.requestAnimationFrame((time) => {
      pending.delete(handle);
      lastFrame = timers.now();
      callback(time);
    });
    pending.set(handle, { frame });
  };

  return {
    requestAnimationFrame(callback) {
      const handle = nextHandle++;
      const wait = backlog() > FLOOD_BACKLOG_BYTES ? lastFrame + FLOOD_FRAME_MS - timers.now() : 0;
      if (wait > 0) pending.set(handle, { timer: timers.setTimeout(() => requestFrame(handle, callback), wait), callback });
      else requestFrame(handle, callback);
      return handle;
    },
    cancelAnimationFrame(handle) {
      const entry = pending.get(handle);
      if (!entry) return;
      pending.delete(handle);
      if ("frame" in entry) frames.cancelAnimationFrame(entry.frame);
      else timers.clearTimeout(entry.timer);
    },
    release() {
      for (const [handle, entry] of [...pending]) {
        if (!("timer" in entry)) continue;
        timers.clearTimeout(entry.timer);
        requestFrame(handle, entry.callback);
      }
    },
  };
}

/**
 * Paces the terminal's frames by its parse backlog. Returns what releases a held-back frame, or
 * undefined when the emulator's internals differ (frames then stay as they are).
 */
export function paceFloodFrames(term: Terminal, backlog: () => number): (() => void) | undefined {
  const debouncer = debouncerOf(term);
  const service = debouncer?._coreBrowserService;
  const win = service?.window;
  if (!debouncer || !service || !win || typeof win.requestAnimationFrame !== "function") return undefined;
  const clock = pacedFrameClock(
    { requestAnimationFrame: (cb) => win.requestAnimationFrame(cb), cancelAnimationFrame: (h) => win.cancelAnimationFrame(h) },
    { now: () => performance.now(), setTimeout: (cb, ms) => window.setTimeout(cb, ms), clearTimeout: (h) => window.clearTimeout(h) },
    backlog,
  );
  // Only the debouncer sees the paced clock; everything else keeps the real window.
  debouncer._coreBrowserService = { window: clock };
  return () => clock.release();
}
