// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { Terminal } from "@xterm/xterm";
import { bufferLines, emulatorsPerTest, written } from "../testing/emulators";
import { reuseEmptyLineMaps, skipNeedlessResetCopies, trimParserAllocations } from "./parserAllocations";

// Output that scrolls through a small scrollback many times over, with every kind of attribute a
// line can hold besides its cells: resets after colours, underline styles and colours, links,
// combining characters and wide characters, wrapped lines.
const ESC = "\x1b";
const OUTPUT = Array.from({ length: 60 }, (_, i) =>
  [
    `${ESC}[1;3${i % 8}mbold ${i}${ESC}[0m plain ${ESC}[4${i % 8};7mon a background${ESC}[0m`,
    i % 3 === 0 ? ` ${ESC}[4:3mcurly${ESC}[0m ${ESC}[58;5;${i % 256}m${ESC}[4mcoloured line${ESC}[m after` : "",
    i % 4 === 0 ? ` ${ESC}]8;;https://example.com/${i}${ESC}\\link ${ESC}[0mreset in a link${ESC}]8;;${ESC}\\` : "",
    i % 5 === 0 ? ` e\u0301 a\u0308 漢字 ${ESC}[38;2;1;2;${i}mtrue${ESC}[0m` : "",
    i % 7 === 0 ? ` ${ESC}[4m${ESC}]8;;https://example.com/u${ESC}\\underlined link${ESC}[0m still linked${ESC}]8;;${ESC}\\` : "",
    i % 9 === 0 ? " " + "wrapping ".repeat(8) : "",
  ].join("") + "\r\n",
).join("");

describe("allocations the emulator skips on scrolled lines and attribute resets", () => {
  const open = emulatorsPerTest({ cols: 30, rows: 4, scrollback: 6, allowProposedApi: true });

  it("leaves every line exactly as the emulator's own code does", async () => {
    // Before the change (the emulator's code is shared by every terminal of the page).
    const before = open();
    await written(before, OUTPUT);
    const expected = bufferLines(before);
    before.dispose();

    const after = open();
    expect(reuseEmptyLineMaps(after)).toBe(true);
    expect(skipNeedlessResetCopies(after)).toBe(true);
    await written(after, OUTPUT);
    expect(bufferLines(after)).toEqual(expected);
    // The lines that hold more than cells are still there: the scrollback did not lose them.
    expect(JSON.stringify(expected)).toContain('"combined":{"');
    expect((expected as Array<{ extended: unknown[] }>).some((line) => line.extended.length > 0)).toBe(true);
    after.dispose();
  });

  it("does nothing to an emulator without these internals, and patches its code once", () => {
    const other = { _core: {} } as unknown as Terminal;
    expect(reuseEmptyLineMaps(other)).toBe(false);
    expect(skipNeedlessResetCopies(other)).toBe(false);
    expect(trimParserAllocations(other)).toBeUndefined();
    const term = open();
    trimParserAllocations(term);
    const line = (term as unknown as { _core: { buffer: { lines: { get(i: number): object } } } })._core.buffer.lines.get(0);
    const copyFrom = (Object.getPrototypeOf(line) as { copyFrom: unknown }).copyFrom;
    trimParserAllocations(term);
    expect((Object.getPrototypeOf(line) as { copyFrom: unknown }).copyFrom).toBe(copyFrom);
    term.dispose();
  });
});
