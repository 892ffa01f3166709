// What a tab (and the window) is called: the program the shell runs, when it runs one other than
// the shell itself; otherwise the pane's own title (the title the shell set, or its folder).

/** The last path component of a command ("/usr/bin/bash" → "bash"). */
export function commandName(command: string | undefined): string {
  if (!command) return "";
  const base = command.split(/[\\/]/).filter((p) => p !== "").pop() ?? "";
  return base.replace(/\.exe$/i, "");
}

export function tabTitle(title: string | undefined, program: string | undefined, shellCommand?: string): string {
  if (program && program !== commandName(shellCommand)) return program;
  return title || "Terminal";
}
