// @vitest-environment jsdom
import { Terminal } from "@xterm/xterm";
import { describe, expect, it } from "vitest";
import { programOf, trackCommands } from "./commandTracker";

describe("programOf", () => {
  it.each([
    ["vim notes.txt", "vim"],
    ["  htop ", "htop"],
    ["/usr/bin/python3 -m http.server", "python3"],
    ["sudo apt update", "apt"],
    ["LANG=C TERM=xterm less file", "less"],
    ["sudo -E nano /etc/hosts", "nano"],
    ["", null],
  ])("%j runs %j", (line, program) => {
    expect(programOf(line)).toBe(program);
  });
});

const A = "\x1b]133;A\x07";
const B = "\x1b]133;B\x07";
const C = "\x1b]133;C\x07";
const D = "\x1b]133;D;0\x07";

function write(term: Terminal, data: string): Promise<void> {
  return new Promise((resolve) => term.write(data, resolve));
}

describe("trackCommands", () => {
  it("reports the program between the prompt marks and clears it at the next prompt", async () => {
    const term = new Terminal({ cols: 40, rows: 5, allowProposedApi: true });
    const seen: Array<string | null> = [];
    // The session's own handler, registered first, must still see every mark.
    const sessionMarks: string[] = [];
    term.parser.registerOscHandler(133, (payload) => {
      sessionMarks.push(payload.charAt(0));
      return true;
    });
    trackCommands(term, (program) => seen.push(program));

    await write(term, `${A}user@box:~$ ${B}top -d 1\r\n${C}`);
    await write(term, `...output...\r\n${D}${A}user@box:~$ ${B}`);
    await write(term, `git log --oneline\r\n${C}`);
    expect(seen).toEqual([null, "top", null, null, "git"]);
    expect(sessionMarks).toEqual(["A", "B", "C", "D", "A", "B", "C"]);
    term.dispose();
  });

  it("reads a command line that wraps onto the next row", async () => {
    const term = new Terminal({ cols: 12, rows: 5, allowProposedApi: true });
    const seen: Array<string | null> = [];
    trackCommands(term, (program) => seen.push(program));
    await write(term, `${A}$ ${B}verylongprogramname --flag\r\n${C}`);
    expect(seen).toEqual([null, "verylongprogramname"]);
    term.dispose();
  });
});
