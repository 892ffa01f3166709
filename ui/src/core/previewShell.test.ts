import { describe, expect, it } from "vitest";
import { PreviewShell } from "./previewShell";

function shell() {
  const out: string[] = [];
  const exits: number[] = [];
  const sh = new PreviewShell({ write: (t) => out.push(t), exit: (c) => exits.push(c) });
  const text = () => out.join("");
  return { sh, out, exits, text, clear: () => (out.length = 0) };
}

describe("the preview shell", () => {
  it("echoes typed characters and handles backspace", () => {
    const { sh, text } = shell();
    sh.input("echx");
    sh.input("\x7f");
    sh.input("o hi\r");
    expect(text()).toContain("echx\b \bo hi\r\n");
    expect(text()).toContain("\r\nhi\r\n");
  });

  it.each([
    ["ls", "notes.txt"],
    ["dir", "notes.txt"],
    ["Get-ChildItem", "notes.txt"],
    ["git status", "nothing to commit"],
    ["cls", "\x1b[2J"],
    ["frobnicate --now", "frobnicate: The term 'frobnicate' is not recognized"],
  ])("answers %s", (command, expected) => {
    const { sh, text, clear } = shell();
    sh.input(command);
    clear();
    sh.input("\r");
    expect(text()).toContain(expected);
    expect(text().endsWith("> ")).toBe(true);
  });

  it("ends on exit with code 0 and takes no more input", () => {
    const { sh, exits, text, clear } = shell();
    sh.input("exit\r");
    expect(exits).toEqual([0]);
    clear();
    sh.input("ls\r");
    expect(text()).toBe("");
  });

  it("prints a banner with a prompt", () => {
    const { sh, text } = shell();
    sh.banner();
    expect(text()).toContain("preview");
    expect(text().endsWith("> ")).toBe(true);
  });
});
