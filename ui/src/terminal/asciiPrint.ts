// Printing is most of what the emulator does with a flood of output, and most output is ASCII.
// For every character the emulator's print looks up its width and how it joins the one before,
// checks for a link, a character set and a screen reader, and moves the cursor through the
// buffer's fields. A printable ASCII character is always one cell wide and never joins, so a run
// of them that fits on the cursor's row, with none of those in play, is written here straight
// into the row's cells, in the layout the row's own cell setter uses (found by trying the setter
// once; where it does more, the setter is called for each cell). Everything else (other
// characters, the wrap to the next row, insert mode, links, character sets) goes to the
// emulator's own code, one stretch at a time.
//
// This reaches into the emulator's internals; with another emulator version it does nothing and
// the emulator's own behaviour stays.

import type { Terminal } from "@xterm/xterm";
import { isEmpty } from "./parserAllocations";

interface Row {
  _data: Uint32Array;
  getWidth(index: number): number;
  hasContent(index: number): number;
  setCellFromCodepoint(index: number, code: number, width: number, attr: unknown): void;
}

interface Handler {
  print: (this: Handler, data: Uint32Array, start: number, end: number) => void;
  _charsetService: { charset: unknown };
  _optionsService: { rawOptions: { screenReaderMode?: boolean } };
  _bufferService: { cols: number };
  _coreService: { decPrivateModes: { wraparound: boolean }; modes: { insertMode: boolean } };
  _curAttrData: { fg: number; bg: number };
  _activeBuffer: { x: number; y: number; ybase: number; lines: { get(index: number): Row | undefined } };
  _dirtyRowTracker: { markDirty(y: number): void };
  _parser: { precedingJoinState: number };
  _unicodeService: { activeVersion: string; charProperties(code: number, preceding: number): number };
  _getCurrentLinkId(): number | undefined;
}

const FIRST = 0x20;
const LAST = 0x7e;

function isPrintableAscii(code: number): boolean {
  return code >= FIRST && code <= LAST;
}

// Join states that can precede a character: nothing, and what a range of characters leave
// (ASCII, combining marks, joiners, selectors, wide and regional characters).
const PRECEDING_PROBES = [0x41, 0x301, 0x200d, 0xfe0f, 0x4e00, 0x1f600, 0x1f1e6, 0x1100];

/** Whether every printable ASCII character is one cell wide and joins nothing under the Unicode
 * version in use, whatever came before it. */
function asciiIsPlainIn(unicode: Handler["_unicodeService"]): boolean {
  const states = [0, ...PRECEDING_PROBES.map((code) => unicode.charProperties(code, 0))];
  for (let code = FIRST; code <= LAST; code++) {
    const plain = unicode.charProperties(code, 0);
    for (const state of states) {
      const value = unicode.charProperties(code, state);
      // Width in bits 1-2, joining in bit 0 (the emulator's packing of a character's properties).
      if (value !== plain || ((value >> 1) & 3) !== 1 || (value & 1) !== 0) return false;
    }
  }
  return true;
}

function looksLikeHandler(handler: unknown): handler is Handler {
  const h = handler as Partial<Handler> | undefined;
  return (
    typeof h?.print === "function" &&
    typeof h._getCurrentLinkId === "function" &&
    typeof h._activeBuffer?.lines?.get === "function" &&
    typeof h._dirtyRowTracker?.markDirty === "function" &&
    typeof h._parser?.precedingJoinState === "number" &&
    typeof h._unicodeService?.charProperties === "function" &&
    typeof h._coreService?.decPrivateModes?.wraparound === "boolean" &&
    typeof h._coreService.modes?.insertMode === "boolean" &&
    typeof h._optionsService?.rawOptions === "object" &&
    typeof h._bufferService?.cols === "number" &&
    h._charsetService !== undefined
  );
}

interface CellLayout {
  // The bits the cell setter adds to a code point for a one-cell character.
  oneCell: number;
  // Background bits with which the setter does more than store the three words of a cell.
  slowBits: number;
}

/** How a row's own cell setter stores a one-cell character: three words per cell, the code point
 * with the width's bits, then the foreground and the background (unless the background has one of
 * `slowBits`). Undefined when it does anything else. */
function cellLayoutOf(row: Row): CellLayout | undefined {
  const FG = 0x1234567;
  const BG = 0x0765432;
  // A new blank row of three cells, made as the emulator makes its rows.
  const Line = row.constructor as new (cols: number) => Row & { _combined: object; _extendedAttrs: object };
  const written = (code: number, bg: number) => {
    try {
      const line = new Line(3);
      const blank = Array.from(line._data);
      line.setCellFromCodepoint(1, code, 1, { fg: FG, bg, extended: {} });
      return { line, blank };
    } catch {
      return undefined;
    }
  };
  const first = written(0x41, BG);
  if (!(first?.line._data instanceof Uint32Array) || first.line._data.length !== 9) return undefined;
  const oneCell = first.line._data[3] ^ 0x41;
  const plain = (code: number, bg: number) => {
    const result = written(code, bg);
    if (!result) return false;
    const { line, blank } = result;
    const expected = [...blank.slice(0, 3), (code | oneCell) >>> 0, FG, bg >>> 0, ...blank.slice(6)];
    return expected.every((word, i) => line._data[i] === word) && isEmpty(line._combined) && isEmpty(line._extendedAttrs);
  };
  if (!plain(0x41, BG) || !plain(0x7e, BG)) return undefined;
  let slowBits = 0;
  for (let bit = 24; bit < 32; bit++) if (!plain(0x41, BG | (1 << bit))) slowBits |= 1 << bit;
  return { oneCell, slowBits };
}

const patched = new WeakSet<object>();

/** Prints runs of printable ASCII straight into the cursor's row; false when it can't (another
 * emulator version). */
export function printAsciiRunsDirectly(term: Terminal): boolean {
  const handler = (term as unknown as { _core?: { _inputHandler?: unknown } })._core?._inputHandler;
  if (!looksLikeHandler(handler)) return false;
  const proto = Object.getPrototypeOf(handler) as Handler;
  if (patched.has(proto)) return true;
  const print = proto.print;
  if (handler.print !== print) return false;
  const plainAscii = new Map<string, boolean>();
  const firstRow = handler._activeBuffer.lines.get(0);
  const layout = firstRow ? cellLayoutOf(firstRow) : undefined;

  proto.print = function (this: Handler, data: Uint32Array, start: number, end: number) {
    const unicode = this._unicodeService;
    let plain = plainAscii.get(unicode.activeVersion);
    if (plain === undefined) {
      plain = asciiIsPlainIn(unicode);
      plainAscii.set(unicode.activeVersion, plain);
    }
    if (
      !plain ||
      this._charsetService.charset ||
      this._optionsService.rawOptions.screenReaderMode ||
      !this._coreService.decPrivateModes.wraparound ||
      this._coreService.modes.insertMode ||
      this._getCurrentLinkId()
    ) {
      print.call(this, data, start, end);
      return;
    }
    const buffer = this._activeBuffer;
    const cols = this._bufferService.cols;
    const attr = this._curAttrData;
    let pos = start;
    while (pos < end) {
      let x = buffer.x;
      const fits = Math.min(end, pos + cols - x);
      let stop = pos;
      while (stop < fits && isPrintableAscii(data[stop])) stop++;
      if (stop === pos) {
        // A full row (the emulator wraps), or characters that aren't printable ASCII.
        let next = pos + 1;
        if (!isPrintableAscii(data[pos])) while (next < end && !isPrintableAscii(data[next])) next++;
        print.call(this, data, pos, next);
        pos = next;
        continue;
      }
      const row = buffer.lines.get(buffer.ybase + buffer.y);
      if (!row) {
        print.call(this, data, pos, end);
        return;
      }
      this._dirtyRowTracker.markDirty(buffer.y);
      // As the emulator does around what it prints: a wide character losing either half to the
      // run becomes a blank cell.
      if (x && row.getWidth(x - 1) === 2) row.setCellFromCodepoint(x - 1, 0, 1, attr);
      const { fg, bg } = attr;
      if (layout && (bg & layout.slowBits) === 0) {
        const cells = row._data;
        const oneCell = layout.oneCell;
        for (let i = pos, at = x * 3; i < stop; i++, at += 3) {
          cells[at] = data[i] | oneCell;
          cells[at + 1] = fg;
          cells[at + 2] = bg;
        }
        x += stop - pos;
      } else {
        for (let i = pos; i < stop; i++) row.setCellFromCodepoint(x++, data[i], 1, attr);
      }
      buffer.x = x;
      if (x < cols && row.getWidth(x) === 0 && !row.hasContent(x)) row.setCellFromCodepoint(x, 0, 1, attr);
      this._parser.precedingJoinState = unicode.charProperties(data[stop - 1], this._parser.precedingJoinState);
      pos = stop;
    }
  };
  patched.add(proto);
  return true;
}
