// The emulator keeps its scroll bar in step with the buffer by measuring and moving its
// scrollable element on every line that scrolls. A flood of output scrolls thousands of lines
// between two frames, and in this web view that bookkeeping took about a quarter of the time the
// emulator spends on such output. Only the state at the next frame is ever seen, so the per-line
// sync is folded into one sync per frame, run with the emulator's other frame callbacks right
// after it draws the rows.
//
// This reaches into the emulator's viewport; with another emulator version it does nothing and
// the per-line sync stays.

import type { Terminal } from "@xterm/xterm";

interface ViewportInternals {
  // Called with no argument when the buffer scrolled (to its own ydisp), and with the position it
  // was asked to show from its own once-per-frame queue.
  _sync?: (ydisp?: number) => void;
  _renderService?: { addRefreshCallback?: (callback: FrameRequestCallback) => number };
}

function viewportOf(term: Terminal): ViewportInternals | undefined {
  return (term as unknown as { _core?: { _viewport?: ViewportInternals } })._core?._viewport;
}

/** Folds the viewport's per-line scroll sync into one per frame; false when it can't (another
 * emulator version, or the terminal isn't open yet). */
export function syncViewportOncePerFrame(term: Terminal): boolean {
  const viewport = viewportOf(term);
  const sync = viewport?._sync;
  const renderService = viewport?._renderService;
  if (!viewport || typeof sync !== "function" || typeof renderService?.addRefreshCallback !== "function") return false;
  let queued = false;
  viewport._sync = (ydisp?: number) => {
    // A position given by the emulator's own frame queue is applied as before.
    if (ydisp !== undefined) {
      sync.call(viewport, ydisp);
      return;
    }
    if (queued) return;
    queued = true;
    // Frame callbacks added while the frame's callbacks run still run in that same frame.
    renderService.addRefreshCallback!(() => {
      queued = false;
      sync.call(viewport);
    });
  };
  return true;
}
