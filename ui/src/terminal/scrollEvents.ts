// Every line that scrolls into the scrollback fires the buffer's scroll event: the terminal turns
// it into a public scroll event (a new object per line) and marks the scroll region for redraw,
// and the scroll bar queues its sync. A flood scrolls thousands of lines in one parsed slice, and
// everything behind the event only needs the position the slice ends at. While the emulator parses
// a slice, each scroll here only marks the scroll region for redraw (exactly what the terminal's
// own listener does with it), and the event fires once at the end of the slice, with the position
// it ends at. Scrolls outside parsing (the user's) fire as before.
//
// This reaches into the emulator's internals; with another emulator version it does nothing and
// the emulator's own behaviour stays.

import type { Terminal } from "@xterm/xterm";

interface Emitter {
  fire: (this: Emitter, value: unknown) => void;
}

interface Internals {
  _bufferService?: { _onScroll?: Emitter; buffer?: { scrollTop: number; scrollBottom: number } };
  _inputHandler?: {
    markRangeDirty?: (y1: number, y2: number) => void;
    _parser?: { parse?: (this: unknown, ...args: unknown[]) => unknown };
  };
}

const folded = new WeakSet<object>();

/** Fires the buffer's scroll event once per parsed slice instead of once per line; false when it
 * can't. */
export function foldScrollEventsPerSlice(term: Terminal): boolean {
  const core = (term as unknown as { _core?: Internals })._core;
  const bufferService = core?._bufferService;
  const emitter = bufferService?._onScroll;
  const handler = core?._inputHandler;
  const parser = handler?._parser;
  const parse = parser?.parse;
  const markRangeDirty = handler?.markRangeDirty;
  if (
    !bufferService ||
    !emitter ||
    !handler ||
    !parser ||
    typeof emitter.fire !== "function" ||
    typeof parse !== "function" ||
    typeof markRangeDirty !== "function" ||
    typeof bufferService.buffer?.scrollTop !== "number"
  )
    return false;
  if (folded.has(emitter)) return true;
  const fire = emitter.fire;
  let parsing = false;
  let scrolled = false;
  let position: unknown;
  // The scroll region last marked in this slice: the marks only add up, so one per region will do.
  let markedTop = -1;
  let markedBottom = -1;

  emitter.fire = function (this: Emitter, value: unknown) {
    if (!parsing) {
      fire.call(this, value);
      return;
    }
    const { scrollTop, scrollBottom } = bufferService.buffer!;
    if (scrollTop !== markedTop || scrollBottom !== markedBottom) {
      markRangeDirty.call(handler, scrollTop, scrollBottom);
      markedTop = scrollTop;
      markedBottom = scrollBottom;
    }
    scrolled = true;
    position = value;
  };
  parser.parse = function (this: unknown, ...args: unknown[]) {
    if (parsing) return parse.apply(this, args);
    parsing = true;
    markedTop = markedBottom = -1;
    try {
      return parse.apply(this, args);
    } finally {
      parsing = false;
      if (scrolled) {
        scrolled = false;
        fire.call(emitter, position);
      }
    }
  };
  folded.add(emitter);
  return true;
}
