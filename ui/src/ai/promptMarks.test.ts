// @vitest-environment jsdom
import { Terminal } from "@xterm/xterm";
import { describe, expect, it } from "vitest";
import { exitCodeOf, watchCommandMarks, type MarkedCommand } from "./promptMarks";

const A = "\x1b]133;A\x07";
const B = "\x1b]133;B\x07";
const C = "\x1b]133;C\x07";
const D = (code?: number) => `\x1b]133;D${code === undefined ? "" : `;${code}`}\x07`;
const prompt = `${A}ann@box:~$ ${B}`;

function write(term: Terminal, data: string): Promise<void> {
  return new Promise((resolve) => term.write(data, resolve));
}

describe("exitCodeOf", () => {
  it.each([
    ["D;0", 0],
    ["D;127", 127],
    ["D", null],
    ["D;", null],
  ])("%j → %j", (payload, code) => {
    expect(exitCodeOf(payload)).toBe(code);
  });
});

describe("watchCommandMarks", () => {
  it.each<[string, string, MarkedCommand[]]>([
    ["output and exit code between C and D", `ls\r\n${C}a.txt\r\nb.txt\r\n${D(0)}${prompt}`, [{ output: "a.txt\nb.txt", exitCode: 0 }]],
    ["a failing command", `ls nope\r\n${C}ls: cannot access 'nope'\r\n${D(2)}${prompt}`, [{ output: "ls: cannot access 'nope'", exitCode: 2 }]],
    ["no output", `true\r\n${C}${D(0)}${prompt}`, [{ output: "", exitCode: 0 }]],
    ["output without a final line feed", `printf x\r\n${C}x${D(0)}${prompt}`, [{ output: "x", exitCode: 0 }]],
    ["a D before any C is only the prompt", `${D(0)}${prompt}`, []],
    ["a C without its D has not ended", `sleep 9\r\n${C}waiting…`, []],
    ["output wrapped over rows joins up", `yes\r\n${C}${"y".repeat(50)}\r\n${D(130)}${prompt}`, [{ output: "y".repeat(50), exitCode: 130 }]],
    ["a space in the last column of a wrapped row stays", `ls\r\n${C}${"a".repeat(39)} b\r\n${D(0)}${prompt}`, [{ output: `${"a".repeat(39)} b`, exitCode: 0 }]],
  ])("%s", async (_, data, commands) => {
    const term = new Terminal({ cols: 40, rows: 10, allowProposedApi: true });
    const sessionMarks: string[] = [];
    term.parser.registerOscHandler(133, (payload) => {
      sessionMarks.push(payload.charAt(0));
      return true;
    });
    const seen: MarkedCommand[] = [];
    watchCommandMarks(term, (c) => seen.push(c));
    await write(term, prompt);
    for (const ch of data) await write(term, ch); // split anywhere, the same result
    expect(seen).toEqual(commands);
    expect(sessionMarks.filter((m) => m === "D").length).toBe((data.match(/133;D/g) ?? []).length);
  });

  it("keeps the start of long output that scrolled into the scrollback", async () => {
    const term = new Terminal({ cols: 40, rows: 5, scrollback: 1000, allowProposedApi: true });
    const seen: MarkedCommand[] = [];
    watchCommandMarks(term, (c) => seen.push(c));
    const rows = Array.from({ length: 30 }, (_, i) => `row ${i + 1}`);
    await write(term, `${prompt}seq 30\r\n${C}${rows.join("\r\n")}\r\n${D(0)}${prompt}`);
    expect(seen).toEqual([{ output: rows.join("\n"), exitCode: 0 }]);
  });

  it("stops listening once disposed", async () => {
    const term = new Terminal({ cols: 40, rows: 5, allowProposedApi: true });
    const seen: MarkedCommand[] = [];
    watchCommandMarks(term, (c) => seen.push(c)).dispose();
    await write(term, `${prompt}ls\r\n${C}a\r\n${D(0)}`);
    expect(seen).toEqual([]);
  });
});
