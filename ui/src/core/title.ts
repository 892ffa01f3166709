// Tab titles and the current-folder escape sequences.

export interface TitleInput {
  ssh: boolean;
  baseTitle: string;
  oscTitle: string;
  cwd?: string;
}

const DRIVE_EXE = /^[a-z]:[\\/].*\.exe$/i;
const SHELL_EXE = /\\(pwsh|powershell|cmd|bash|wsl|ssh)\.exe$/i;

export function isExecutablePath(t: string): boolean {
  return DRIVE_EXE.test(t) || SHELL_EXE.test(t);
}

/** The last component of a folder; a bare drive gets its backslash back. */
export function folderName(cwd: string): string {
  const pieces = cwd.split(/[\\/]/).filter((p) => p.length > 0);
  if (pieces.length === 0) return cwd;
  const last = pieces[pieces.length - 1];
  return /^[a-z]:$/i.test(last) ? `${last}\\` : last;
}

export function computeTitle({ ssh, baseTitle, oscTitle, cwd }: TitleInput): string {
  const t = oscTitle.trim();
  if (ssh) return t !== "" && !isExecutablePath(t) ? t : baseTitle;
  const lower = t.toLowerCase();
  if (t !== "" && !isExecutablePath(t) && t !== "Administrator:" && lower !== "windows powershell") return t;
  if (cwd !== undefined && cwd !== "") return folderName(cwd);
  return baseTitle;
}

/** OSC 9;9 payload → folder, "" when none; other OSC 9 payloads give null. */
export function osc9Folder(payload: string): string | null {
  if (!payload.startsWith("9;")) return null;
  let rest = payload.slice(2);
  if (rest.startsWith('"')) rest = rest.slice(1);
  if (rest.endsWith('"')) rest = rest.slice(0, -1);
  return rest;
}
