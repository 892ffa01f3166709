import { describe, expect, it, vi } from "vitest";
import { createWheelZoomHandler, zoomText, zoomedFontSize, type ZoomStep } from "./zoom";

describe("zoomedFontSize", () => {
  it.each<[number, ZoomStep, number]>([
    [14, 1, 15],
    [14, -1, 13],
    [40, 1, 40],
    [8, -1, 8],
    [22, 0, 14],
    [Number.NaN, 1, 14],
  ])("%d with step %d gives %d", (size, step, expected) => {
    expect(zoomedFontSize(size, step)).toBe(expected);
  });

  it("changes the setting through the settings update", () => {
    const doc = { font: { size: 39 } };
    zoomText(1, (change) => change(doc));
    zoomText(1, (change) => change(doc));
    expect(doc.font.size).toBe(40);
  });
});

describe("wheel zoom", () => {
  function wheel(deltaY: number, ctrlKey = true) {
    return {
      ctrlKey,
      deltaY,
      preventDefault: vi.fn(),
      stopPropagation: vi.fn(),
    } as unknown as WheelEvent & { preventDefault: ReturnType<typeof vi.fn>; stopPropagation: ReturnType<typeof vi.fn> };
  }

  it("takes one step per 60 ms, in by turning away and out otherwise", () => {
    let now = 1000;
    const zoom = vi.fn();
    const handle = createWheelZoomHandler(zoom, () => now);
    for (const t of [0, 10, 30, 59]) {
      now = 1000 + t;
      handle(wheel(-100));
    }
    now = 1060;
    handle(wheel(120));
    now = 1100;
    handle(wheel(0));
    now = 1120;
    handle(wheel(0));
    expect(zoom.mock.calls).toEqual([[1], [-1], [-1]]);
  });

  it("cancels every Ctrl wheel event, throttled ones too, and leaves plain scrolling alone", () => {
    let now = 0;
    const zoom = vi.fn();
    const handle = createWheelZoomHandler(zoom, () => now);
    const first = wheel(-1);
    const throttled = wheel(-1);
    const plain = wheel(-1, false);
    handle(first);
    now = 5;
    handle(throttled);
    handle(plain);
    expect(first.preventDefault).toHaveBeenCalled();
    expect(throttled.preventDefault).toHaveBeenCalled();
    expect(throttled.stopPropagation).toHaveBeenCalled();
    expect(plain.preventDefault).not.toHaveBeenCalled();
    expect(plain.stopPropagation).not.toHaveBeenCalled();
    expect(zoom).toHaveBeenCalledTimes(1);
  });
});
