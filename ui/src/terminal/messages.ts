// Texts the terminal writes into its own screen. They use the theme's own foreground (never dim or
// yellow text, which fade out on light themes); only the leading bullet carries a colour.

const RESET = "\x1b[0m";
const BOLD = "\x1b[1m";
const RED = "\x1b[31m";
const YELLOW = "\x1b[33m";

/** How many of the last screen lines are searched for this attempt's "Connecting to" line. */
export const SSH_FAILURE_LINES = 500;

/** ssh's reason is among the last lines it printed before giving up. */
const REASON_LINES = 3;

export function connectingLine(target: string): string {
  return `Connecting to ${target}…\r\n`;
}

export function startFailure(text: string): string {
  return `\r\n${RED}${text}${RESET}\r\n`;
}

export type SshFailure = "refused" | "host-not-found" | "unreachable" | "timed-out" | "authentication" | "host-key";

// OpenSSH's own wording, most specific first.
const FAILURES: ReadonlyArray<readonly [SshFailure, RegExp]> = [
  ["host-key", /Host key verification failed|REMOTE HOST IDENTIFICATION HAS CHANGED/i],
  ["authentication", /Permission denied|Too many authentication failures|Authentication failed/i],
  ["host-not-found", /Could not resolve hostname|Name or service not known|nodename nor servname|No address associated with hostname|Temporary failure in name resolution/i],
  ["refused", /Connection refused/i],
  ["timed-out", /timed out/i],
  ["unreachable", /No route to host|Network is unreachable/i],
];

/** What went wrong, judged from the lines ssh printed; null when they do not say. */
export function classifySshFailure(printed: string): SshFailure | null {
  for (const [failure, pattern] of FAILURES) {
    if (pattern.test(printed)) return failure;
  }
  return null;
}

/**
 * The last lines printed since this attempt's "Connecting to" line (where ssh states why it gave
 * up), or null when that line has scrolled away.
 */
export function lastLinesSinceConnecting(screen: string, target: string): string | null {
  const line = `Connecting to ${target}…`;
  const at = screen.lastIndexOf(line);
  if (at < 0) return null;
  const printed = screen
    .slice(at + line.length)
    .split("\n")
    .filter((l) => l.trim() !== "");
  return printed.slice(-REASON_LINES).join("\n");
}

/** The host part of "user@host". */
function hostOf(target: string): string {
  const at = target.lastIndexOf("@");
  return at < 0 ? target : target.slice(at + 1);
}

export function sshFailureText(failure: SshFailure, target: string): string {
  switch (failure) {
    case "refused":
      return `${hostOf(target)} refused the connection to ${target}.`;
    case "host-not-found":
      return `The host ${hostOf(target)} was not found.`;
    case "unreachable":
      return `The host ${hostOf(target)} can't be reached from this computer.`;
    case "timed-out":
      return `The connection to ${target} timed out.`;
    case "authentication":
      return `Authentication to ${target} failed.`;
    case "host-key":
      return `The host key of ${hostOf(target)} could not be verified.`;
  }
}

function bullet(colour: string, text: string, then: string): string {
  return `\r\n${colour}●${RESET} ${BOLD}${text}${RESET} Press ${BOLD}Enter${RESET} to ${then}.\r\n`;
}

/**
 * The line shown when a process ends with a code other than 0. For ssh, `printed` (the screen's
 * last lines, from this attempt's "Connecting to" line on) tells a refused connection, an unknown host, a failed sign-in or a time-out apart
 * from a connection that was lost.
 */
export function exitMessage(ssh: boolean, target: string, code: number, printed = ""): string {
  if (ssh) {
    const attempt = code === 255 ? lastLinesSinceConnecting(printed, target) : null;
    const failure = attempt === null ? null : classifySshFailure(attempt);
    if (failure !== null) return bullet(RED, sshFailureText(failure, target), "try again");
    const what = code === 255 ? `The connection to ${target} was lost.` : `ssh exited with code ${code}.`;
    return bullet(YELLOW, what, "reconnect");
  }
  return `\r\n[The process exited with code ${code}] Press ${BOLD}Enter${RESET} to restart.\r\n`;
}
