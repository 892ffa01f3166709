// Reading what a command printed off the screen: the difference between the screen before the
// command was sent and the screen now, with the echo of the command line and the next prompt
// taken away. Pure functions; the run loop (runCommand.ts) calls them on every poll.

export const POLL_MS = 250;
export const RUN_MAX_WAIT_MS = 30000;
export const RUN_QUIET_MS = 5000;
/** Quiet needed before a run counts as finished, by what ended it. */
export const QUIET_AFTER_MARK_MS = 150;
export const QUIET_AFTER_SAME_PROMPT_MS = 300;
export const QUIET_AFTER_LIKELY_PROMPT_MS = 2000;
/** Output longer than this keeps its head and its tail. */
export const MAX_OUTPUT_LINES = 40;
export const KEPT_HEAD_LINES = 15;
export const KEPT_TAIL_LINES = 15;
const MAX_PROMPT_CHARS = 120;

export type PromptMatch = "same" | "likely";

export function looksLikePrompt(line: string): boolean {
  const trimmed = line.trim();
  return trimmed.length < MAX_PROMPT_CHARS && /[$#%>❯]$/.test(trimmed);
}

/** Drops trailing white space, and the "%" or "#" some shells print before a prompt after a partial line. */
export function removePartialLineMarker(text: string): string {
  const trimmed = text.replace(/\s+$/, "");
  if (text.length - trimmed.length >= 4 && /[%#]$/.test(trimmed)) return trimmed.slice(0, -1);
  return trimmed;
}

export interface PromptSplit {
  output: string;
  prompt: string;
  match: PromptMatch;
}

/** Separates a prompt at the end of a line from the output before it. */
export function splitPrompt(line: string, knownPrompt: string): PromptSplit | null {
  if (knownPrompt !== "" && line.endsWith(knownPrompt)) {
    return { output: removePartialLineMarker(line.slice(0, -knownPrompt.length)), prompt: knownPrompt, match: "same" };
  }
  const gap = line.lastIndexOf("    ");
  if (gap >= 0) {
    const after = line.slice(gap + 4);
    if (looksLikePrompt(after)) return { output: removePartialLineMarker(line.slice(0, gap + 4)), prompt: after, match: "likely" };
  }
  if (looksLikePrompt(line)) return { output: "", prompt: line, match: "likely" };
  return null;
}

function dropTrailingEmpty(lines: string[]): void {
  while (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
}

/** Keeps the head and the tail of long output; reports how many lines went. */
export function cutMiddle(lines: readonly string[]): { lines: string[]; cutLines: number } {
  if (lines.length <= MAX_OUTPUT_LINES) return { lines: [...lines], cutLines: 0 };
  return {
    lines: [...lines.slice(0, KEPT_HEAD_LINES), ...lines.slice(lines.length - KEPT_TAIL_LINES)],
    cutLines: lines.length - KEPT_HEAD_LINES - KEPT_TAIL_LINES,
  };
}

export interface CapturedOutput {
  output: string;
  cutLines: number;
  match: PromptMatch | null;
}

/** The output of `commandLine` between the screen text before it was sent and the screen now. */
export function captureCommandOutput(before: string, after: string, commandLine: string): CapturedOutput {
  const trimEnd = (s: string) => s.replace(/\s+$/, "");
  const old = before.split("\n").map(trimEnd);
  const now = after.split("\n").map(trimEnd);
  const command = trimEnd(commandLine);

  let o = -1;
  for (let i = old.length - 1; i >= 0; i--) {
    if (old[i] !== "") {
      o = i;
      break;
    }
  }
  const oldPrompt = o < 0 ? "" : (splitPrompt(old[o], "")?.prompt ?? old[o]);

  let echo = -1;
  if (o >= 0 && now.length > o && old.slice(0, o).every((line, i) => line === now[i])) {
    echo = o;
  } else {
    for (let i = now.length - 1; i >= 0; i--) {
      if (now[i].endsWith(command)) {
        echo = i;
        break;
      }
    }
  }
  if (echo < 0) return { output: "", cutLines: 0, match: null };

  const lines = now.slice(echo + 1);
  dropTrailingEmpty(lines);
  let match: PromptMatch | null = null;
  if (lines.length > 0) {
    const split = splitPrompt(lines[lines.length - 1], oldPrompt);
    if (split) {
      match = split.match;
      lines.pop();
      if (split.output !== "") lines.push(split.output);
    }
  }
  dropTrailingEmpty(lines);
  const cut = cutMiddle(lines);
  return { output: cut.lines.join("\n"), cutLines: cut.cutLines, match };
}

export type RunVerdict = "finished" | "stillRunning" | null;

/** Whether a run ends at this poll, from what the screen and the shell's marks showed so far. */
export function runVerdict(poll: { promptGrew: boolean; match: PromptMatch | null; quietMs: number; hasOutput: boolean; elapsedMs: number }): RunVerdict {
  const { promptGrew, match, quietMs } = poll;
  if (promptGrew && quietMs >= QUIET_AFTER_MARK_MS) return "finished";
  if (match === "same" && quietMs >= QUIET_AFTER_SAME_PROMPT_MS) return "finished";
  if (match === "likely" && quietMs >= QUIET_AFTER_LIKELY_PROMPT_MS) return "finished";
  if ((poll.hasOutput && quietMs >= RUN_QUIET_MS) || poll.elapsedMs > RUN_MAX_WAIT_MS) return "stillRunning";
  return null;
}

/** The line a capture looks for as the echo: the last non-blank line of the code. */
export function commandLineOf(code: string): string {
  const lines = code.split("\n").filter((line) => line.trim() !== "");
  return lines.length > 0 ? lines[lines.length - 1] : code;
}
