// When the emulator draws. It draws changed rows on the next animation frame; two adjustments:
//
// - A key's echo: the wait for the next frame is most of the time from the echo's arrival to the
//   screen (the web view paints soon after a DOM change, but animation frames come on their own
//   60 Hz clock), so small writes render at once (renderNow).
// - A flood of output: without a GPU, drawing a frame (rows rebuilt, laid out and painted on the
//   CPU) costs about as much as parsing the output that arrives in it, so while output waits to
//   be parsed, or a lot of it came since the last frame, the frames are spaced out
//   (paceFloodFrames). The screen then moves at 30 frames a second instead of 60, and at 10 once
//   the flood has lasted half a second (a `cat` of a big file, a runaway loop), so the parser
//   gets the time. The first frame that finds all output parsed and nothing new written since the
//   frame before draws at once: the end of a flood shows within two frames. A burst (a long
//   listing, a diff) is over before the longer gap starts.
//
// Both reach into the emulator's render debouncer and write buffer; with another emulator version
// they do nothing and the emulator's own frame pacing stays.

import type { Terminal } from "@xterm/xterm";

/** Writes up to this many bytes (an echo, a prompt) are drawn as soon as they are parsed. */
export const RENDER_NOW_MAX = 512;
/** At most one early draw per this many ms: a stream of small writes stays frame-paced. */
export const RENDER_NOW_GAP_MS = 8;
/** While output floods in, at least this many ms between two frames. */
export const FLOOD_FRAME_GAP_MS = 33;
/** Once a flood has lasted LONG_FLOOD_MS, at least this many ms between two frames. */
export const LONG_FLOOD_FRAME_GAP_MS = 100;
export const LONG_FLOOD_MS = 500;
/** A flood is over when no frame saw one for this long (frames are asked for every 16 ms while
 * one lasts). */
const FLOOD_PAUSE_MS = 250;
/** This much output since the last frame is a flood, whether or not it is parsed yet. */
export const FLOOD_BYTES = 64 * 1024;

interface RenderDebouncer {
  _animationFrame?: number;
  _innerRefresh?: () => void;
}

interface Internals {
  _renderService?: { _renderDebouncer?: RenderDebouncer };
  _writeBuffer?: { _pendingData?: number };
}

function internalsOf(term: Terminal): Internals | undefined {
  return (term as unknown as { _core?: Internals })._core;
}

// The debouncer's own draw, for debouncers whose frames are paced here.
const drawOf = new WeakMap<RenderDebouncer, () => void>();

/** Draws the rows waiting for the next animation frame now; false when nothing was waiting. */
export function renderNow(term: Terminal): boolean {
  try {
    const debouncer = internalsOf(term)?._renderService?._renderDebouncer;
    if (!debouncer || debouncer._animationFrame === undefined || typeof debouncer._innerRefresh !== "function") return false;
    cancelAnimationFrame(debouncer._animationFrame);
    (drawOf.get(debouncer) ?? debouncer._innerRefresh).call(debouncer);
    return true;
  } catch {
    return false;
  }
}

/** Told of every write to the terminal. */
export interface FramePacer {
  wrote(length: number): void;
}

/** Spaces frames FLOOD_FRAME_GAP_MS apart while output floods in and `paced()` holds (the rows
 * are drawn on the CPU), LONG_FLOOD_FRAME_GAP_MS once the flood has lasted LONG_FLOOD_MS; null
 * when it can't (another emulator version, or the terminal isn't open yet). */
export function paceFloodFrames(
  term: Terminal,
  paced: () => boolean,
  now: () => number = () => performance.now(),
): FramePacer | null {
  const internals = internalsOf(term);
  const debouncer = internals?._renderService?._renderDebouncer;
  const writes = internals?._writeBuffer;
  const draw = debouncer?._innerRefresh;
  if (!debouncer || typeof draw !== "function" || typeof writes?._pendingData !== "number" || drawOf.has(debouncer)) return null;
  drawOf.set(debouncer, draw);
  let lastDraw = -Infinity;
  let written = 0;
  // Whether anything was written since the last frame looked.
  let arrived = false;
  // When the flood under way began, and when a frame last saw it.
  let floodStart = -Infinity;
  let floodSeen = -Infinity;
  const frame = () => {
    const time = now();
    const pending = (writes._pendingData ?? 0) > 0;
    const flooding = pending || written >= FLOOD_BYTES;
    // All output parsed and none came for a frame: the flood is over (or the program is slow),
    // and a frame costs the parser nothing now.
    const idle = !pending && !arrived;
    arrived = false;
    if (flooding) {
      if (time - floodSeen > FLOOD_PAUSE_MS) floodStart = time;
      floodSeen = time;
    }
    const gap = time - floodStart >= LONG_FLOOD_MS ? LONG_FLOOD_FRAME_GAP_MS : FLOOD_FRAME_GAP_MS;
    if (flooding && !idle && time - lastDraw < gap && paced()) {
      // Keep the frame request, and look again on the next frame.
      debouncer._animationFrame = requestAnimationFrame(frame);
      return;
    }
    lastDraw = time;
    written = 0;
    draw.call(debouncer);
  };
  debouncer._innerRefresh = frame;
  return {
    wrote(length) {
      written += length;
      arrived = true;
    },
  };
}
