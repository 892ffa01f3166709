// Texts the terminal writes into its own screen.

const RESET = "\x1b[0m";

export function connectingLine(target: string): string {
  return `\x1b[2mConnecting to ${target}…${RESET}\r\n`;
}

export function startFailure(text: string): string {
  return `\r\n\x1b[31m${text}${RESET}\r\n`;
}

export function exitMessage(ssh: boolean, target: string, code: number): string {
  if (ssh) {
    const what = code === 255 ? `● The connection to ${target} was lost.` : `● ssh exited with code ${code}.`;
    return `\r\n\x1b[33m${what}${RESET} Press \x1b[1mEnter${RESET} to reconnect.\r\n`;
  }
  return `\r\n\x1b[2m[The process exited with code ${code}]${RESET} Press \x1b[1mEnter${RESET} to restart.\r\n`;
}
