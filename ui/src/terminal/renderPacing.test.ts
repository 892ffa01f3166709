// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import type { Terminal } from "@xterm/xterm";
import { emulatorsPerTest } from "../testing/emulators";
import { stubMatchMedia } from "../testing/pageStubs";
import { FLOOD_BYTES, LONG_FLOOD_MS, paceFloodFrames, renderNow } from "./renderPacing";
import { trimScrollFollowers, skipEmptySelectionRedraws, syncViewportOncePerFrame } from "./scrollFollowers";

// An emulator's render debouncer and write buffer as far as the pacing sees them, with frames and
// time under the test's control.
function fakeEmulator() {
  const frames = new Map<number, FrameRequestCallback>();
  let nextFrame = 0;
  globalThis.requestAnimationFrame = (fn) => (frames.set(++nextFrame, fn), nextFrame);
  globalThis.cancelAnimationFrame = (id) => void frames.delete(id);
  const draws: number[] = [];
  const clock = { now: 0 };
  const debouncer: { _animationFrame?: number; _innerRefresh: () => void } = {
    _innerRefresh() {
      this._animationFrame = undefined;
      draws.push(clock.now);
    },
  };
  const writes = { _pendingData: 0 };
  const term = { _core: { _renderService: { _renderDebouncer: debouncer }, _writeBuffer: writes } } as unknown as Terminal;
  // What the debouncer does when rows change: one frame request at a time.
  const refresh = () => {
    debouncer._animationFrame ??= requestAnimationFrame(() => debouncer._innerRefresh());
  };
  // Runs the frames requested so far at time `at`.
  const frameAt = (at: number) => {
    clock.now = at;
    const due = [...frames.values()];
    frames.clear();
    for (const fn of due) fn(at);
  };
  return { term, debouncer, writes, draws, clock, refresh, frameAt, frames };
}

describe("frames while output floods in", () => {
  beforeEach(stubMatchMedia);

  it.each([
    // [output waiting to be parsed, bytes written between frames, paced (rows drawn on the CPU),
    //  frame times → the ones that draw]
    ["with output waiting, frames closer than the gap wait", 1_000_000, 0, true, [0, 16, 33, 50, 66, 83], [0, 33, 66]],
    ["with a flood parsed as it comes, too", 0, FLOOD_BYTES, true, [0, 16, 33, 50, 66, 83], [0, 33, 66]],
    ["with nothing waiting and little written, every frame draws", 0, FLOOD_BYTES - 1, true, [0, 16, 33, 50], [0, 16, 33, 50]],
    ["with a GPU renderer, every frame draws", 1_000_000, FLOOD_BYTES, false, [0, 16, 33, 50], [0, 16, 33, 50]],
  ])("%s", (_, pending, written, paced, times, drawn) => {
    const e = fakeEmulator();
    const pacer = paceFloodFrames(e.term, () => paced, () => e.clock.now)!;
    expect(pacer).not.toBeNull();
    e.writes._pendingData = pending;
    for (const at of times) {
      pacer.wrote(written);
      e.refresh();
      e.frameAt(at);
    }
    expect(e.draws).toEqual(drawn);
  });

  it("draws the end of a flood within one gap, and an echo is never held", () => {
    const e = fakeEmulator();
    const pacer = paceFloodFrames(e.term, () => true, () => e.clock.now)!;
    e.writes._pendingData = 4096;
    pacer.wrote(FLOOD_BYTES * 4);
    e.refresh();
    e.frameAt(100);
    e.refresh();
    e.frameAt(110);
    expect(e.draws).toEqual([100]);
    // A small write drawn early goes straight to the debouncer's own draw.
    e.clock.now = 112;
    expect(renderNow(e.term)).toBe(true);
    expect(e.draws).toEqual([100, 112]);
    // The rest parsed, and much written since the last paced frame: drawn one gap after it.
    pacer.wrote(FLOOD_BYTES);
    e.writes._pendingData = 0;
    e.refresh();
    e.frameAt(120);
    expect(e.draws).toEqual([100, 112]);
    e.frameAt(133);
    expect(e.draws).toEqual([100, 112, 133]);
    expect(e.frames.size).toBe(0);
    // Quiet again: a prompt's frame draws at once.
    pacer.wrote(40);
    e.refresh();
    e.frameAt(140);
    expect(e.draws).toEqual([100, 112, 133, 140]);
  });

  it("spaces frames further once a flood lasts, draws its end at once, and starts over after a pause", () => {
    const e = fakeEmulator();
    const pacer = paceFloodFrames(e.term, () => true, () => e.clock.now)!;
    e.writes._pendingData = 1_000_000;
    const run = (from: number, to: number) => {
      for (let at = from; at <= to; at += 10) {
        pacer.wrote(FLOOD_BYTES);
        e.refresh();
        e.frameAt(at);
      }
    };
    const gaps = () => e.draws.slice(1).map((at, i) => at - e.draws[i]);
    run(0, 1000);
    expect(e.draws.filter((at) => at < LONG_FLOOD_MS)).toEqual([0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 440, 480]);
    expect(e.draws.filter((at) => at >= LONG_FLOOD_MS)).toEqual([580, 680, 780, 880, 980]);
    // The flood ends: its last output is parsed by the next frame, which still waits; the one
    // after finds nothing new and draws, well within the gap.
    e.writes._pendingData = 0;
    e.draws.length = 0;
    pacer.wrote(FLOOD_BYTES);
    e.refresh();
    e.frameAt(1010);
    e.frameAt(1020);
    expect(e.draws).toEqual([1020]);
    // Quiet again: a prompt draws at once.
    pacer.wrote(40);
    e.refresh();
    e.frameAt(1100);
    expect(e.draws).toEqual([1020, 1100]);
    // A new flood after a pause begins at the short gap again.
    e.writes._pendingData = 1_000_000;
    e.draws.length = 0;
    run(1400, 1600);
    expect(new Set(gaps())).toEqual(new Set([40]));
  });

  it("does nothing to an emulator without these internals, and paces a debouncer only once", () => {
    const other = { _core: {} } as unknown as Terminal;
    expect(paceFloodFrames(other, () => true)).toBeNull();
    expect(renderNow(other)).toBe(false);
    expect(trimScrollFollowers(other)).toBeUndefined();
    const e = fakeEmulator();
    expect(paceFloodFrames(e.term, () => true)).not.toBeNull();
    expect(paceFloodFrames(e.term, () => true)).toBeNull();
  });
});

describe("the emulator in use", () => {
  const open = emulatorsPerTest({ cols: 40, rows: 10 });

  // These reach into the emulator's internals; an upgrade that renames them would silently turn
  // the gains off, so the version in use must still have them.
  it("still has the internals the pacing and the scroll followers reach into", () => {
    const term = open();
    expect(paceFloodFrames(term, () => true)).not.toBeNull();
    expect(syncViewportOncePerFrame(term)).toBe(true);
    expect(skipEmptySelectionRedraws(term)).toBe(true);
    term.dispose();
  });
});
