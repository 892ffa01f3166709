// Every line that scrolls makes the emulator bring two followers up to date: its scroll bar, which
// it measures and moves at once, and the selection, which it redraws on the next frame. A flood of
// output scrolls thousands of lines between two frames; in this web view the first cost about a
// quarter of the emulator's time on such output, and the second redrew every row once more each
// frame (the row renderer redraws all rows for a selection change), even with nothing selected.
// Only the state at a frame is ever seen, and a selection that is neither there nor drawn needs
// no redraw, so both are trimmed here.
//
// This reaches into the emulator's internals; with another emulator version it does nothing and
// the emulator's own behaviour stays.

import type { Terminal } from "@xterm/xterm";

interface Internals {
  _viewport?: {
    // Called with no argument when the buffer scrolled (to its own ydisp), and with the position
    // it was asked to show from its own once-per-frame queue.
    _sync?: (ydisp?: number) => void;
    _renderService?: { addRefreshCallback?: (callback: FrameRequestCallback) => number };
  };
  _selectionService?: {
    // Queues a redraw of the selection for the next frame.
    refresh?: (isLinuxMouseSelection?: boolean) => void;
  };
}

function internalsOf(term: Terminal): Internals | undefined {
  return (term as unknown as { _core?: Internals })._core;
}

/** Folds the scroll bar's per-line sync into one per frame; false when it can't (another emulator
 * version, or the terminal isn't open yet). */
export function syncViewportOncePerFrame(term: Terminal): boolean {
  const viewport = internalsOf(term)?._viewport;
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

/** Drops selection redraws while nothing is selected and nothing selected is drawn; false when it
 * can't (another emulator version, or the terminal isn't open yet). */
export function skipEmptySelectionRedraws(term: Terminal): boolean {
  const selection = internalsOf(term)?._selectionService;
  const refresh = selection?.refresh;
  if (!selection || typeof refresh !== "function") return false;
  let drawn = false;
  selection.refresh = (isLinuxMouseSelection?: boolean) => {
    const selected = term.hasSelection();
    if (!selected && !drawn && !isLinuxMouseSelection) return;
    drawn = selected;
    refresh.call(selection, isLinuxMouseSelection);
  };
  return true;
}

/** Both of the above, once the terminal is open. */
export function trimScrollFollowers(term: Terminal): void {
  syncViewportOncePerFrame(term);
  skipEmptySelectionRedraws(term);
}
