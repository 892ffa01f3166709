// The emulator draws changed rows on the next animation frame. For a key's echo that wait is
// most of the time from the echo's arrival to the screen (the web view paints soon after a DOM
// change, but animation frames come on their own 60 Hz clock), so small writes render at once.
// This reaches into the emulator's render debouncer; with another emulator version it does
// nothing and the frame-paced rendering stays.

import type { Terminal } from "@xterm/xterm";

/** Writes up to this many bytes (an echo, a prompt) are drawn as soon as they are parsed. */
export const RENDER_NOW_MAX = 512;
/** At most one early draw per this many ms: a stream of small writes stays frame-paced. */
export const RENDER_NOW_GAP_MS = 8;

interface RenderDebouncer {
  _animationFrame?: number;
  _innerRefresh?: () => void;
}

function debouncerOf(term: Terminal): RenderDebouncer | undefined {
  const core = (term as unknown as { _core?: { _renderService?: { _renderDebouncer?: RenderDebouncer } } })._core;
  return core?._renderService?._renderDebouncer;
}

/** Draws the rows waiting for the next animation frame now; false when nothing was waiting. */
export function renderNow(term: Terminal): boolean {
  try {
    const debouncer = debouncerOf(term);
    if (!debouncer || debouncer._animationFrame === undefined || typeof debouncer._innerRefresh !== "function") return false;
    cancelAnimationFrame(debouncer._animationFrame);
    debouncer._innerRefresh();
    return true;
  } catch {
    return false;
  }
}
