// The small simulated shell that stands in for a real process when the page
// runs in a plain browser. It echoes keystrokes and answers a few commands.

export interface PreviewShellIo {
  write(text: string): void;
  exit(code: number): void;
}

const PROMPT = "\x1b[32mPS\x1b[0m C:\\Users\\preview> ";

const LISTING = [
  "",
  "    Directory: C:\\Users\\preview",
  "",
  "Mode                 LastWriteTime         Length Name",
  "----                 -------------         ------ ----",
  "d----          14/12/2026    09:12                Documents",
  "d----          14/12/2026    09:12                Projects",
  "-a---          14/12/2026    09:12           1024 notes.txt",
  "",
];

const GIT_STATUS = [
  "On branch main",
  "Your branch is up to date with 'origin/main'.",
  "",
  "nothing to commit, working tree clean",
];

export class PreviewShell {
  private line = "";
  private ended = false;

  constructor(private readonly io: PreviewShellIo) {}

  banner(): void {
    this.io.write("Orvane preview shell\r\nType ls, echo, git status, clear or exit.\r\n\r\n" + PROMPT);
  }

  input(data: string): void {
    for (const ch of data) {
      if (this.ended) return;
      if (ch === "\r" || ch === "\n") {
        this.io.write("\r\n");
        const command = this.line.trim();
        this.line = "";
        this.run(command);
      } else if (ch === "\x7f" || ch === "\b") {
        if (this.line.length > 0) {
          this.line = Array.from(this.line).slice(0, -1).join("");
          this.io.write("\b \b");
        }
      } else if (ch === "\x03") {
        this.line = "";
        this.io.write("^C\r\n" + PROMPT);
      } else if (ch >= " ") {
        this.line += ch;
        this.io.write(ch);
      }
    }
  }

  private run(command: string): void {
    const lower = command.toLowerCase();
    if (command === "") {
      // nothing
    } else if (lower === "exit") {
      this.ended = true;
      this.io.exit(0);
      return;
    } else if (lower === "ls" || lower === "dir" || lower === "get-childitem") {
      this.io.write(LISTING.join("\r\n") + "\r\n");
    } else if (lower === "clear" || lower === "cls") {
      this.io.write("\x1b[2J\x1b[3J\x1b[H");
    } else if (lower === "echo" || lower.startsWith("echo ")) {
      this.io.write(command.slice(5) + "\r\n");
    } else if (lower === "git status") {
      this.io.write(GIT_STATUS.join("\r\n") + "\r\n");
    } else {
      const name = command.split(/\s+/)[0];
      this.io.write(
        `\x1b[31m${name}: The term '${name}' is not recognized as a name of a cmdlet, function, script file, or executable program.\x1b[0m\r\n`,
      );
    }
    this.io.write(PROMPT);
  }
}
