// Which program a shell is running, learnt from the shell-integration marks the built-in
// profiles emit: the command line is the text between the end of the prompt (OSC 133 "B") and
// the start of the command (OSC 133 "C"); a new prompt (OSC 133 "A" or "D") means the shell is
// back. The session keeps handling the same marks; this only listens.
import type { IDisposable, Terminal } from "@xterm/xterm";

/** Words that run another program; the tab names the program they run. */
const PREFIXES = new Set(["sudo", "doas", "exec", "time", "nohup", "env", "command", "builtin", "nice"]);

/** The program a command line runs ("vim notes.txt" → "vim"), or null for an empty line. */
export function programOf(commandLine: string): string | null {
  const words = commandLine.trim().split(/\s+/).filter((w) => w !== "");
  for (const word of words) {
    if (/^[A-Za-z_][A-Za-z0-9_]*=/.test(word)) continue; // VAR=value before the command
    if (PREFIXES.has(word) || word.startsWith("-")) continue;
    const base = word.replace(/^["']|["']$/g, "").split("/").filter((p) => p !== "").pop();
    return base && base !== "" ? base : null;
  }
  return null;
}

interface Mark {
  row: number;
  col: number;
}

/** The text from a buffer position to the start of the cursor's row (the command echo). */
function textBetween(term: Terminal, from: Mark): string {
  const buffer = term.buffer.active;
  const endRow = buffer.baseY + buffer.cursorY;
  let text = "";
  for (let row = from.row; row <= endRow; row++) {
    const line = buffer.getLine(row);
    if (!line) break;
    const start = row === from.row ? from.col : 0;
    const end = row === endRow ? buffer.cursorX : undefined;
    if (row > from.row && !line.isWrapped) text += "\n";
    text += line.translateToString(true, start, end);
  }
  // Only the first line of the command counts (continuation prompts follow on later lines).
  return text.split("\n")[0];
}

/**
 * Calls `onProgram` with the program a command starts, and with null when the shell shows its
 * prompt again.
 */
export function trackCommands(term: Terminal, onProgram: (program: string | null) => void): IDisposable {
  let promptEnd: Mark | null = null;
  return term.parser.registerOscHandler(133, (payload) => {
    const mark = payload.charAt(0);
    const buffer = term.buffer.active;
    if (mark === "B") {
      promptEnd = { row: buffer.baseY + buffer.cursorY, col: buffer.cursorX };
    } else if (mark === "C") {
      if (promptEnd) onProgram(programOf(textBetween(term, promptEnd)));
      promptEnd = null;
    } else if (mark === "A" || mark === "D") {
      promptEnd = null;
      onProgram(null);
    }
    // Not handled here: the session's own handler still sees every mark.
    return false;
  });
}
