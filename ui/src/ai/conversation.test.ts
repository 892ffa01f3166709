import { describe, expect, it } from "vitest";
import { buildSystemPrompt, requestMessages, toChatMessage, type TerminalContext } from "./conversation";

const bash: TerminalContext = { kind: "bash", shellName: "bash", cwd: "/home/ann/src", screen: "ann@box:~/src$ make\nmake: *** No targets.  Stop." };

describe("the system message", () => {
  it.each<[string, TerminalContext | null, "linux" | "windows", string]>([
    ["a bash tab on Linux", bash, "linux", "This terminal runs bash on Linux; suggest commands for that shell, fenced as ```sh."],
    ["PowerShell on Linux", { ...bash, kind: "powershell", shellName: "PowerShell" }, "linux", "This terminal runs PowerShell on Linux; prefer PowerShell commands, fenced as ```powershell."],
    ["an SSH tab with its target", { ...bash, kind: "ssh", shellName: "ssh", sshTarget: "deploy@build" }, "linux", "This terminal is an SSH session to deploy@build, probably Linux;"],
    ["an SSH tab with no known target", { ...bash, kind: "ssh", shellName: "ssh" }, "linux", "an SSH session to a remote machine, probably Linux"],
    ["no terminal on Linux", null, "linux", "This terminal runs a POSIX shell on Linux"],
    ["Command Prompt on Windows", { ...bash, kind: "cmd", shellName: "Command Prompt" }, "windows", "This terminal runs the Windows Command Prompt (cmd.exe); fence commands as ```cmd."],
    ["WSL on Windows", { ...bash, kind: "wsl", shellName: "Ubuntu" }, "windows", "This terminal runs Ubuntu under WSL (Linux on Windows); suggest Linux commands, fenced as ```sh."],
  ])("%s", (_, context, platform, sentence) => {
    const text = buildSystemPrompt(context, true, platform);
    expect(text).toContain(sentence);
    expect(text.startsWith(`You are the assistant built into Orvane, a terminal for ${platform === "linux" ? "Linux" : "Windows"}.`)).toBe(true);
  });

  it("names Linux, not Windows, when it runs on Linux", () => {
    expect(buildSystemPrompt(bash, true, "linux")).not.toContain("Windows");
  });

  it("with the output left out is exactly the fixed text and the shell sentence", () => {
    expect(buildSystemPrompt(bash, false, "linux")).toBe(
      "You are the assistant built into Orvane, a terminal for Linux. Answer concisely, always in the language of the user's latest message (commands, paths and code stay as they are). " +
        "This terminal runs bash on Linux; suggest commands for that shell, fenced as ```sh. " +
        "Put each command in its own fenced code block so the user can insert or run it with one click. Never claim to have run anything yourself. Warn clearly before suggesting anything destructive.",
    );
  });

  it("with the output adds the folder and the screen", () => {
    expect(buildSystemPrompt(bash, true, "linux")).toMatch(
      /\n\nWorking directory: \/home\/ann\/src\n\nRecent terminal output \(most recent last\):\n```\nann@box:~\/src\$ make\nmake: \*\*\* No targets\. {2}Stop\.\n```$/,
    );
  });

  it("sends only the newest 12000 characters of a long screen", () => {
    const screen = "a".repeat(8000) + "b".repeat(12000);
    const text = buildSystemPrompt({ ...bash, kind: "powershell", screen }, true, "windows");
    expect(text).toContain("```\n" + "b".repeat(12000) + "\n```");
    expect(text).not.toContain("ab");
  });
});

describe("messages of a request", () => {
  it.each([
    [
      "a plain run",
      { cutLines: 0, stillRunning: false, exitCode: null },
      "I ran this command:\n```sh\nls\n```\nOutput:\n```\na\nb\n```",
    ],
    [
      "a long run still going",
      { cutLines: 70, stillRunning: true, exitCode: null },
      "I ran this command:\n```sh\nls\n```\nOutput (70 lines cut from the middle; it was too long) (the command was still running when this was captured):\n```\na\nb\n```",
    ],
    ["a run with its exit code", { cutLines: 0, stillRunning: false, exitCode: 2 }, "I ran this command:\n```sh\nls\n```\nOutput (exit code 2):\n```\na\nb\n```"],
  ])("%s is sent as the user's report", (_, extra, content) => {
    expect(toChatMessage({ id: "m3", role: "command", content: "a\nb", command: "ls", shell: "sh", ...extra })).toEqual({ role: "user", content });
  });

  it("start with the system message and keep every other role", () => {
    expect(
      requestMessages("sys", [
        { id: "m1", role: "user", content: "hi" },
        { id: "m2", role: "assistant", content: "hello" },
      ]),
    ).toEqual([
      { role: "system", content: "sys" },
      { role: "user", content: "hi" },
      { role: "assistant", content: "hello" },
    ]);
  });
});
