// The conversation of a window and how it becomes a chat request: the system message that
// describes the focused terminal, and the messages as the service reads them.

import type { DesktopPlatform } from "../core/platform";
import type { ChatMessage } from "./aiCommands";
import type { AnswerLayout } from "./answerParser";

export type EntryRole = "user" | "assistant" | "command" | "system";

export interface ConversationEntry {
  id: string;
  role: EntryRole;
  content: string;
  /** Only for "command" entries: what ran, its fence language, what was cut and how it ended. */
  command?: string;
  shell?: string;
  cutLines?: number;
  stillRunning?: boolean;
  /** The exit code the shell reported through its prompt marks; absent when it is not known. */
  exitCode?: number | null;
  /** Only for a streamed answer: its blocks, parsed piece by piece as its text arrived. */
  answer?: AnswerLayout;
}

/** What the system message says about the focused terminal. */
export interface TerminalContext {
  kind: string;
  shellName: string;
  cwd?: string;
  screen: string;
  sshTarget?: string;
}

/** Recent screen text sent along with a question, at most this many characters (the newest). */
export const SCREEN_CHARS = 12000;
/** Buffer lines the system message reads. */
export const SCREEN_LINES = 400;

const FENCE = "```";

function shellSentence(context: TerminalContext | null, platform: DesktopPlatform): string {
  const kind = context?.kind;
  if (kind === "ssh") {
    const target = context?.sshTarget || "a remote machine";
    return platform === "windows"
      ? `This terminal is an SSH session to ${target}, probably Linux; suggest commands for that machine, not for Windows. Fence them as ${FENCE}sh.`
      : `This terminal is an SSH session to ${target}, probably Linux; suggest commands for that machine, not for this computer. Fence them as ${FENCE}sh.`;
  }
  if (platform === "linux") {
    if (kind === "powershell") return `This terminal runs ${context?.shellName || "PowerShell"} on Linux; prefer PowerShell commands, fenced as ${FENCE}powershell.`;
    return `This terminal runs ${context?.shellName || "a POSIX shell"} on Linux; suggest commands for that shell, fenced as ${FENCE}sh.`;
  }
  if (kind === "wsl") return `This terminal runs ${context?.shellName} under WSL (Linux on Windows); suggest Linux commands, fenced as ${FENCE}sh.`;
  if (kind === "bash") return `This terminal runs Git Bash (bash with GNU tools on Windows); fence commands as ${FENCE}sh.`;
  if (kind === "cmd") return `This terminal runs the Windows Command Prompt (cmd.exe); fence commands as ${FENCE}cmd.`;
  return `This terminal runs ${context?.shellName || "PowerShell"} on Windows; prefer PowerShell commands, fenced as ${FENCE}powershell.`;
}

/** The system message for the focused terminal on the platform the program runs on. */
export function buildSystemPrompt(context: TerminalContext | null, includeOutput: boolean, platform: DesktopPlatform): string {
  const system = platform === "windows" ? "Windows" : "Linux";
  let text =
    `You are the assistant built into Orvane, a terminal for ${system}. Answer concisely, always in the language of the user's latest message (commands, paths and code stay as they are). ` +
    shellSentence(context, platform) +
    " Put each command in its own fenced code block so the user can insert or run it with one click. Never claim to have run anything yourself. Warn clearly before suggesting anything destructive.";
  if (!includeOutput || !context) return text;
  if (context.cwd) text += `\n\nWorking directory: ${context.cwd}`;
  if (context.screen !== "") {
    text += `\n\nRecent terminal output (most recent last):\n${FENCE}\n${context.screen.slice(-SCREEN_CHARS)}\n${FENCE}`;
  }
  return text;
}

/** A conversation entry as the service reads it: a captured run is the user's report of it. */
export function toChatMessage(entry: ConversationEntry): ChatMessage {
  if (entry.role !== "command") return { role: entry.role, content: entry.content };
  let head = "Output";
  if ((entry.cutLines ?? 0) > 0) head += ` (${entry.cutLines} lines cut from the middle; it was too long)`;
  if (entry.stillRunning) head += " (the command was still running when this was captured)";
  if (typeof entry.exitCode === "number") head += ` (exit code ${entry.exitCode})`;
  const content =
    `I ran this command:\n${FENCE}${entry.shell || "sh"}\n${entry.command ?? ""}\n${FENCE}\n` + `${head}:\n${FENCE}\n${entry.content}\n${FENCE}`;
  return { role: "user", content };
}

/** The messages of a request: the system message, then the conversation (placeholders left out). */
export function requestMessages(system: string, entries: readonly ConversationEntry[]): ChatMessage[] {
  return [{ role: "system", content: system }, ...entries.map(toChatMessage)];
}
