// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { emulator } from "./emulator";
import { FLOOD_BACKLOG_BYTES, FLOOD_FRAME_MS, paceFloodFrames, pacedFrameClock } from "./floodPacing";
import { debouncerOf, renderNow } from "./renderNow";
import { stubMatchMedia } from "../testing/pageStubs";

/** Animation frames and timers under the test's control. */
function rig(backlog: number) {
  let time = 0;
  let nextId = 1;
  const frames = new Map<number, FrameRequestCallback>();
  const timers = new Map<number, { at: number; run: () => void }>();
  const state = { backlog };
  const clock = pacedFrameClock(
    {
      requestAnimationFrame: (cb) => (frames.set(nextId, cb), nextId++),
      cancelAnimationFrame: (h) => void frames.delete(h),
    },
    {
      now: () => time,
      setTimeout: (run, ms) => (timers.set(nextId, { at: time + ms, run }), nextId++),
      clearTimeout: (h) => void timers.delete(h),
    },
    () => state.backlog,
  );
  const drawn: number[] = [];
  return {
    clock,
    state,
    drawn,
    frames,
    timers,
    ask: () => clock.requestAnimationFrame(() => drawn.push(time)),
    /** Moves the time on 1 ms at a time: timers run when due, frames on a 16 ms display clock. */
    advance(ms: number) {
      for (let i = 0; i < ms; i++) {
        time += 1;
        for (const [h, t] of [...timers]) if (t.at <= time) (timers.delete(h), t.run());
        if (time % 16 === 0) for (const [h, cb] of [...frames]) (frames.delete(h), cb(time));
      }
    },
  };
}

describe("flood pacing", () => {
  it.each([
    ["a short backlog draws every frame", 1000, [16, 32, 48]],
    // The first frame is never held back (nothing was drawn for a while); each later one waits
    // FLOOD_FRAME_MS after the last, then for the display's next frame.
    ["a flood draws at most every FLOOD_FRAME_MS", FLOOD_BACKLOG_BYTES + 1, [16, 128, 240]],
  ])("%s", (_, backlog, expected) => {
    expect(FLOOD_FRAME_MS).toBe(100);
    const r = rig(backlog);
    for (let i = 0; i < 3; i++) {
      r.ask();
      while (r.drawn.length === i) r.advance(1);
    }
    expect(r.drawn).toEqual(expected);
  });

  it("cancels a held-back frame and releases one when the flood is parsed", () => {
    const r = rig(FLOOD_BACKLOG_BYTES * 2);
    r.ask();
    r.advance(16);
    expect(r.drawn).toEqual([16]);
    const held = r.ask();
    expect(r.timers.size).toBe(1);
    r.clock.cancelAnimationFrame(held);
    expect(r.timers.size).toBe(0);

    r.ask();
    r.advance(10);
    expect(r.drawn).toEqual([16]);
    r.state.backlog = 0;
    r.clock.release();
    expect(r.timers.size).toBe(0);
    r.advance(6);
    expect(r.drawn).toEqual([16, 32]);
  });

  it("reaches the emulator's own render debouncer", () => {
    stubMatchMedia();
    const { Terminal } = emulator();
    const term = new Terminal();
    const element = document.createElement("div");
    document.body.appendChild(element);
    term.open(element);
    const real = debouncerOf(term)?._coreBrowserService?.window;
    expect(real).toBeDefined();
    const release = paceFloodFrames(term, () => 0);
    expect(release).toBeTypeOf("function");
    expect(debouncerOf(term)?._coreBrowserService?.window).not.toBe(real);
    // A refresh asks the paced clock, which asks the page for the frame (once a frame the
    // opening asked for is out of the way).
    renderNow(term);
    const raf = vi.spyOn(window, "requestAnimationFrame");
    (debouncerOf(term) as unknown as { refresh(start: number, end: number, rows: number): void }).refresh(0, 0, 1);
    expect(raf).toHaveBeenCalledOnce();
    term.dispose();
  });
});
