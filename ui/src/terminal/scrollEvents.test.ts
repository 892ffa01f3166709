// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { Terminal } from "@xterm/xterm";
import { emulatorsPerTest, written } from "../testing/emulators";
import { foldScrollEventsPerSlice } from "./scrollEvents";

// Writes that scroll in different ways: lines into the scrollback, a scroll region set in the
// middle of a write and scrolled inside, a reverse index, the alternate screen, and a write that
// scrolls nothing.
const ESC = "\x1b";
const lines = (from: number, count: number) =>
  Array.from({ length: count }, (_, i) => `line ${from + i}\r\n`).join("");
const WRITES = [
  lines(0, 3),
  lines(3, 30),
  `${lines(33, 4)}${ESC}[2;4r${ESC}[4;1H${lines(37, 6)}${ESC}[r${ESC}[6;1H`,
  `${ESC}[1;1H${ESC}M${ESC}M${ESC}[6;1Hafter reverse index`,
  `\r\n${ESC}[?1049h${lines(43, 9)}${ESC}[?1049l`,
  "no scrolling here",
  lines(52, 2),
];

interface Core {
  _inputHandler: { onRequestRefreshRows(listener: (rows: unknown) => void): void };
}

// For each write, the rows it asked to redraw and the scroll position it ended at as the public
// scroll event last told it.
async function scrolled(term: Terminal): Promise<unknown[]> {
  const redraws: unknown[] = [];
  let position: number | undefined;
  (term as unknown as { _core: Core })._core._inputHandler.onRequestRefreshRows((rows) => redraws.push(rows));
  term.onScroll((top) => (position = top));
  const perWrite: unknown[] = [];
  for (const data of WRITES) {
    redraws.length = 0;
    await written(term, data);
    perWrite.push({ redraws: [...redraws], position, viewport: term.buffer.active.viewportY });
  }
  return perWrite;
}

describe("scroll events folded per parsed slice", () => {
  const open = emulatorsPerTest({ cols: 20, rows: 6, scrollback: 10, allowProposedApi: true });

  it("redraws the same rows and ends at the same position as the emulator's own events", async () => {
    const before = open();
    const expected = await scrolled(before);
    before.dispose();

    const after = open();
    expect(foldScrollEventsPerSlice(after)).toBe(true);
    expect(await scrolled(after)).toEqual(expected);
    after.dispose();
  });

  it("fires once per write while parsing, and at once for a scroll outside it", async () => {
    const term = open();
    expect(foldScrollEventsPerSlice(term)).toBe(true);
    const positions: number[] = [];
    term.onScroll((top) => positions.push(top));
    await written(term, lines(0, 30));
    expect(positions).toEqual([10]);
    // As the scroll bar moves the buffer when the user scrolls.
    (term as unknown as { _core: { _bufferService: { scrollLines(lines: number): void } } })._core._bufferService.scrollLines(-3);
    expect(positions).toEqual([10, 7]);
    term.dispose();
  });

  it("does nothing to an emulator without these internals, and folds a terminal's events once", () => {
    expect(foldScrollEventsPerSlice({ _core: {} } as unknown as Terminal)).toBe(false);
    const term = open();
    const parser = (term as unknown as { _core: { _inputHandler: { _parser: { parse: unknown } } } })._core._inputHandler
      ._parser;
    foldScrollEventsPerSlice(term);
    const parse = parser.parse;
    expect(foldScrollEventsPerSlice(term)).toBe(true);
    expect(parser.parse).toBe(parse);
    term.dispose();
  });
});
