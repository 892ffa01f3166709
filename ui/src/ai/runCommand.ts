// Running a suggested command in a terminal and capturing what it printed. Where the shell
// writes prompt marks, the output and exit code come straight from them; otherwise the screen is
// polled until a prompt shows again, the output goes quiet or the time runs out.

import type { Terminal } from "@xterm/xterm";
import { sanitizePaste } from "../core/pasteFilter";
import { POLL_MS, captureCommandOutput, commandLineOf, cutMiddle, runVerdict } from "./capture";
import { watchCommandMarks, type MarkedCommand } from "./promptMarks";

/** Screen lines compared before and after a run. */
export const CAPTURE_LINES = 1500;

/** What the run needs of a terminal session. */
export interface RunTarget {
  readonly term: Terminal;
  readonly promptCount: number;
  screenText(lines?: number): string;
  /** Pastes text through the paste filter; a final carriage return is sent as Enter. */
  send(text: string): void;
}

export interface RunResult {
  output: string;
  cutLines: number;
  stillRunning: boolean;
  exitCode: number | null;
}

function fromMarks(commands: readonly MarkedCommand[]): RunResult {
  const text = commands.map((c) => c.output).filter((o) => o !== "").join("\n");
  const cut = cutMiddle(text === "" ? [] : text.split("\n"));
  return { output: cut.lines.join("\n"), cutLines: cut.cutLines, stillRunning: false, exitCode: commands[commands.length - 1].exitCode };
}

/**
 * Sends `code` and Enter to the terminal and resolves with what it printed; null when
 * `stopped` turned true first. Nothing but the user's click starts this.
 */
export function runAndCapture(target: RunTarget, code: string, stopped: () => boolean, now: () => number = () => Date.now()): Promise<RunResult | null> {
  const before = target.screenText(CAPTURE_LINES);
  const prompts = target.promptCount;
  const commandLine = commandLineOf(code);
  // One command line ends at its own "D" mark; several are left to the poll, which then takes
  // the output of all their marks.
  const single = !code.trim().includes("\n");
  const marked: MarkedCommand[] = [];
  const start = now();
  let lastScreen = before;
  let lastChange = start;

  return new Promise((resolve) => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let ended = false;
    const finish = (result: RunResult | null) => {
      if (ended) return;
      ended = true;
      if (timer !== null) clearTimeout(timer);
      marks.dispose();
      resolve(result);
    };
    const marks = watchCommandMarks(target.term, (command) => {
      marked.push(command);
      if (single) finish(fromMarks(marked));
    });
    const poll = () => {
      timer = null;
      if (stopped()) return finish(null);
      const screen = target.screenText(CAPTURE_LINES);
      const at = now();
      if (screen !== lastScreen) {
        lastScreen = screen;
        lastChange = at;
      }
      const captured = captureCommandOutput(before, screen, commandLine);
      const verdict = runVerdict({
        promptGrew: target.promptCount > prompts,
        match: captured.match,
        quietMs: at - lastChange,
        hasOutput: captured.output !== "",
        elapsedMs: at - start,
      });
      if (verdict === "finished" && marked.length > 0) return finish(fromMarks(marked));
      if (verdict !== null) {
        return finish({ output: captured.output, cutLines: captured.cutLines, stillRunning: verdict === "stillRunning", exitCode: null });
      }
      timer = setTimeout(poll, POLL_MS);
    };
    timer = setTimeout(poll, POLL_MS);
    target.send(sanitizePaste(code) + "\r");
  });
}
