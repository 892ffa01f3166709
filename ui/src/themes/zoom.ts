// Text-size zoom: by keys (through the action table) and by Ctrl with the mouse wheel.

export const DEFAULT_FONT_SIZE = 14;
export const MIN_FONT_SIZE = 8;
export const MAX_FONT_SIZE = 40;
/** At most one wheel zoom step per this many milliseconds. */
export const WHEEL_ZOOM_INTERVAL_MS = 60;

export type ZoomStep = 1 | -1 | 0;

/** The font size after a zoom step: +1 / −1 change it by one, 0 resets it; kept within bounds. */
export function zoomedFontSize(size: number, step: ZoomStep): number {
  const next = step === 0 ? DEFAULT_FONT_SIZE : size + step;
  if (!Number.isFinite(next)) return DEFAULT_FONT_SIZE;
  return Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, next));
}

/** The settings update used for zooming (the store's `updateSettings`). */
export type FontSizeUpdater = (change: (doc: { font: { size: number } }) => void) => void;

export function zoomText(step: ZoomStep, updateSettings: FontSizeUpdater): void {
  updateSettings((doc) => {
    doc.font.size = zoomedFontSize(doc.font.size, step);
  });
}

/**
 * A capture-phase wheel listener: with Ctrl held it swallows the event (no page zoom, no
 * terminal scroll) and takes at most one zoom step per interval; wheel away from the user
 * (negative vertical delta) zooms in, anything else zooms out.
 */
export function createWheelZoomHandler(
  zoom: (step: ZoomStep) => void,
  now: () => number = () => performance.now(),
): (event: WheelEvent) => void {
  let lastStep = -Infinity;
  return (event) => {
    if (!event.ctrlKey) return;
    event.preventDefault();
    event.stopPropagation();
    const time = now();
    if (time - lastStep < WHEEL_ZOOM_INTERVAL_MS) return;
    lastStep = time;
    zoom(event.deltaY < 0 ? 1 : -1);
  };
}

/** Registers the wheel zoom on a window; returns the function that removes it. */
export function installWheelZoom(target: Window, zoom: (step: ZoomStep) => void): () => void {
  const handler = createWheelZoomHandler(zoom);
  const options: AddEventListenerOptions = { capture: true, passive: false };
  target.addEventListener("wheel", handler, options);
  return () => target.removeEventListener("wheel", handler, options);
}
