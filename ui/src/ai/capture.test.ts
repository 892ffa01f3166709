import { describe, expect, it } from "vitest";
import { captureCommandOutput, commandLineOf, looksLikePrompt, runVerdict, splitPrompt } from "./capture";

describe("prompts", () => {
  it.each([
    ["ann@box:~$ ", true],
    ["root@box:/# ", true],
    ["PS C:\\> ", true],
    ["~/src ❯", true],
    ["total 12", false],
    ["x".repeat(130) + "$", false],
  ])("%j looks like a prompt: %s", (line, yes) => {
    expect(looksLikePrompt(line)).toBe(yes);
  });

  it.each([
    ["the known prompt at the end", "done$ ", "$ ", { output: "done", prompt: "$ ", match: "same" }],
    ["a prompt after four spaces, with the partial-line marker", "no newline%    host$", "", { output: "no newline", prompt: "host$", match: "likely" }],
    ["a line that is only a prompt", "user@host:~$", "", { output: "", prompt: "user@host:~$", match: "likely" }],
    ["no prompt", "plain output", "", null],
  ])("splitPrompt: %s", (_, line, known, split) => {
    expect(splitPrompt(line, known)).toEqual(split);
  });
});

const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`);

describe("captureCommandOutput", () => {
  it.each([
    ["output between the echo and the next prompt", "ann@box:~$", "ann@box:~$ ls\na.txt\nb.txt\nann@box:~$", "ls", { output: "a.txt\nb.txt", cutLines: 0, match: "same" }],
    ["no output yet", "ann@box:~$", "ann@box:~$ sleep 5", "sleep 5", { output: "", cutLines: 0, match: null }],
    ["the echo found further down when earlier lines changed", "old\nann@box:~$", "cleared\nann@box:~$ pwd\n/home/ann\nann@box:~$", "pwd", { output: "/home/ann", cutLines: 0, match: "same" }],
    ["no echo at all", "ann@box:~$", "something else", "ls", { output: "", cutLines: 0, match: null }],
    [
      "100 lines keep 1–15 and 86–100",
      "$",
      ["$ seq 100", ...lines(100), "$"].join("\n"),
      "seq 100",
      { output: [...lines(15), ...lines(100).slice(85)].join("\n"), cutLines: 70, match: "same" },
    ],
  ])("%s", (_, before, after, command, captured) => {
    expect(captureCommandOutput(before, after, command)).toEqual(captured);
  });

  it("takes the last non-blank line of the code as the command line", () => {
    expect(commandLineOf("cd /tmp\nls\n\n")).toBe("ls");
    expect(commandLineOf("   ")).toBe("   ");
  });
});

describe("when a run ends", () => {
  const poll = { promptGrew: false, match: null, quietMs: 0, hasOutput: false, elapsedMs: 0 };
  it.each([
    ["a new prompt mark and 150 ms of quiet", { promptGrew: true, quietMs: 150 }, "finished"],
    ["a new prompt mark, still printing", { promptGrew: true, quietMs: 100 }, null],
    ["the same prompt and 300 ms of quiet", { match: "same", quietMs: 300 }, "finished"],
    ["a likely prompt, 1 s of quiet", { match: "likely", quietMs: 1000 }, null],
    ["a likely prompt, 2 s of quiet", { match: "likely", quietMs: 2000 }, "finished"],
    ["output waiting for input, 5 s of quiet", { hasOutput: true, quietMs: 5000 }, "stillRunning"],
    ["no output and no prompt for 30 s", { quietMs: 30001, elapsedMs: 30001 }, "stillRunning"],
    ["no output, 10 s", { quietMs: 10000, elapsedMs: 10000 }, null],
  ] as const)("%s → %s", (_, change, verdict) => {
    expect(runVerdict({ ...poll, ...change })).toBe(verdict);
  });
});
