import { describe, expect, it } from "vitest";
import { tabTitle } from "./tabTitle";

describe("tab title", () => {
  it.each<[string, string | undefined, string | undefined, string | undefined, string]>([
    ["the folder at the prompt", "projects", undefined, "/bin/bash", "projects"],
    ["the program a command runs", "projects", "htop", "/bin/bash", "htop"],
    ["the folder when the program is the shell itself", "projects", "bash", "/usr/bin/bash", "projects"],
    ["Terminal without any title", "", undefined, "/bin/zsh", "Terminal"],
    ["the program for a shell given without a path", "src", "vim", "zsh", "vim"],
  ])("shows %s", (_, title, program, shell, expected) => {
    expect(tabTitle(title, program, shell)).toBe(expected);
  });
});
