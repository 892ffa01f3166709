// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { Terminal } from "@xterm/xterm";
import { bufferLines, emulatorsPerTest, written } from "../testing/emulators";
import { emulator } from "./emulator";
import { printAsciiRunsDirectly } from "./asciiPrint";

// Output on a 20-column screen, one write per piece, with everything that meets a run of ASCII:
// wrapping, wide characters (split by the row's end, or losing a half to what is printed over
// them), combining marks and joined emoji, insert mode, a character set, no autowrap, links,
// extended attributes and a run split between writes.
const ESC = "\x1b";
const PIECES = [
  "plain line\r\nsecond line\r\n",
  "exactly twenty chars" + "and the next row\r\n",
  "a long line that wraps over three rows of the screen\r\n",
  "ascii 漢字 mixed 字 text, and a wide one at the end:漢 after\r\n",
  "漢字漢字漢字\r" + `${ESC}[Cab` + `\r${ESC}[5Cx` + "\r\n",
  "漢字漢字\ra" + `${ESC}[4G` + "b\r\n",
  "e\u0301a\u0308 x\u0301y cafe\u0301 \u2764\ufe0fok \u{1f469}\u200d\u{1f4bb}z \u{1f1e9}\u{1f1ea}de\r\n",
  `start${ESC}[3G${ESC}[4hXYZ${ESC}[4l\r\n`,
  `${ESC}(0lqqk x ${ESC}(B after graphics\r\n`,
  `${ESC}[?7lno autowrap on this very long line 漢${ESC}[?7h\r\n`,
  `${ESC}[?7l${"a".repeat(18)}漢字z${ESC}[?7h\r\n`,
  `${ESC}]8;;https://example.com/${ESC}\\a link${ESC}]8;;${ESC}\\ then text\r\n`,
  `${ESC}]8;;https://example.com/wrapped${ESC}\\a link long enough to wrap${ESC}]8;;${ESC}\\\r\n`,
  `${ESC}[4:3m${ESC}[58;5;9mcurly coloured${ESC}[0m ${ESC}[1;31mbold red${ESC}[m\r\n`,
  "a run split ",
  "between two writes\r\n",
  "tab\there\bX next\r\n",
  `${ESC}[3;4H`,
  "mid-screen",
  `${ESC}[5;19Hend${ESC}[1;1H\u0301top`,
];

interface Core {
  buffer: { x: number; y: number };
  _inputHandler: { onRequestRefreshRows(listener: (rows: unknown) => void): void };
  _oscLinkService: { _dataByLinkId: Map<number, { lines: Array<{ line: number }> }> };
}

const core = (term: Terminal) => (term as unknown as { _core: Core })._core;

// Every line's cells and what they hold, the rows each link is on, the cursor, and the rows each
// write asked to redraw.
async function printed(term: Terminal): Promise<unknown> {
  const redraws: unknown[] = [];
  core(term)._inputHandler.onRequestRefreshRows((rows) => redraws.push(rows));
  for (const piece of PIECES) await written(term, piece);
  const { buffer } = core(term);
  const lines = bufferLines(term);
  const links = [...core(term)._oscLinkService._dataByLinkId].map(([id, link]) => [id, link.lines.map((m) => m.line)]);
  return { lines, links, cursor: [buffer.x, buffer.y], redraws };
}

// A Unicode version in which "w" takes two cells: ASCII is no longer one cell per character.
const WIDE_W = {
  version: "wide-w",
  wcwidth: (code: number) => (code === 0x77 ? 2 : 1),
  charProperties: (code: number) => (code === 0x77 ? 2 : 1) << 1,
} as const;
const UNICODE_VERSIONS = ["6", "11", WIDE_W.version];

describe("printing runs of ASCII directly", () => {
  const openBare = emulatorsPerTest({ cols: 20, rows: 5, scrollback: 40, allowProposedApi: true });
  const open = (unicode: string) =>
    openBare((term) => {
      term.loadAddon(new (emulator().Unicode11Addon)());
      term.unicode.register(WIDE_W);
      term.unicode.activeVersion = unicode;
    });

  it("leaves the screen, the cursor and the redrawn rows exactly as the emulator's own code does", async () => {
    // The emulator's code is shared by every terminal of the page: first without the change.
    const expected: Record<string, unknown> = {};
    for (const unicode of UNICODE_VERSIONS) {
      const before = open(unicode);
      expected[unicode] = await printed(before);
      before.dispose();
    }
    expect(JSON.stringify(expected["11"])).toContain('"combined":{"');
    expect(expected["11"]).toHaveProperty("links.1.1", [expect.any(Number), expect.any(Number)]);

    for (const unicode of UNICODE_VERSIONS) {
      const after = open(unicode);
      expect(printAsciiRunsDirectly(after)).toBe(true);
      expect(await printed(after)).toEqual(expected[unicode]);
      after.dispose();
    }
  });

  it("does nothing to an emulator without these internals, and patches its code once", () => {
    expect(printAsciiRunsDirectly({ _core: {} } as unknown as Terminal)).toBe(false);
    const term = open("11");
    const handler = (term as unknown as { _core: { _inputHandler: object } })._core._inputHandler;
    expect(printAsciiRunsDirectly(term)).toBe(true);
    const print = (Object.getPrototypeOf(handler) as { print: unknown }).print;
    expect(printAsciiRunsDirectly(term)).toBe(true);
    expect((Object.getPrototypeOf(handler) as { print: unknown }).print).toBe(print);
    term.dispose();
  });
});
