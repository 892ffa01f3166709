// Exact capture through the shell's prompt marks (OSC 133): the built-in shell integration
// writes "C" just before a command starts and "D;<exit code>" before the next prompt, so the
// command's output is the screen text between the two marks and its exit code is known, with no
// waiting for the screen to go quiet. The session's own handler keeps seeing every mark.

import type { IDisposable, IMarker, Terminal } from "@xterm/xterm";
import { removePartialLineMarker } from "./capture";

export interface MarkedCommand {
  output: string;
  exitCode: number | null;
}

/** The exit code of a "D" mark's payload ("D;2" → 2); null when the shell gave none. */
export function exitCodeOf(payload: string): number | null {
  const match = /^D;(-?\d+)/.exec(payload);
  return match ? Number(match[1]) : null;
}

/** The buffer's text from a row and column up to the cursor; wrapped rows joined, lines right-trimmed. */
function textFrom(term: Terminal, startRow: number, startCol: number): string {
  const buffer = term.buffer.active;
  const endRow = buffer.baseY + buffer.cursorY;
  const lines: string[] = [];
  for (let row = Math.max(0, startRow); row <= endRow; row++) {
    const line = buffer.getLine(row);
    if (!line) break;
    const start = row === startRow ? startCol : 0;
    const end = row === endRow ? buffer.cursorX : undefined;
    const text = line.translateToString(true, start, end);
    if (line.isWrapped && lines.length > 0) lines[lines.length - 1] += text;
    else lines.push(text);
  }
  const trimmed = lines.map((line) => line.replace(/\s+$/, ""));
  while (trimmed.length > 0 && trimmed[trimmed.length - 1] === "") trimmed.pop();
  if (trimmed.length > 0) trimmed[trimmed.length - 1] = removePartialLineMarker(trimmed[trimmed.length - 1]);
  while (trimmed.length > 0 && trimmed[trimmed.length - 1] === "") trimmed.pop();
  return trimmed.join("\n");
}

/**
 * Calls `onCommand` for every command that runs from now on and ends: the output between its
 * "C" and "D" marks and the exit code of "D". A "D" without a "C" before it (the first prompt,
 * an empty line) is not a command.
 */
export function watchCommandMarks(term: Terminal, onCommand: (command: MarkedCommand) => void): IDisposable {
  let start: { marker: IMarker | undefined; col: number } | null = null;
  const handler = term.parser.registerOscHandler(133, (payload) => {
    const mark = payload.charAt(0);
    const buffer = term.buffer.active;
    if (mark === "C") {
      start?.marker?.dispose();
      start = { marker: term.registerMarker(0), col: buffer.cursorX };
    } else if (mark === "D" && start) {
      // A start row pushed out of the scrollback reads from the oldest row there is.
      const row = start.marker && !start.marker.isDisposed ? start.marker.line : 0;
      const col = start.marker && !start.marker.isDisposed ? start.col : 0;
      start.marker?.dispose();
      start = null;
      onCommand({ output: textFrom(term, row, col), exitCode: exitCodeOf(payload) });
    }
    return false;
  });
  return {
    dispose() {
      handler.dispose();
      start?.marker?.dispose();
      start = null;
    },
  };
}
