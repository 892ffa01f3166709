// Records that cross the command bridge. Keys are the JSON keys the host uses.

export interface PtySpec {
  command: string;
  args: string[];
  env: Record<string, string>;
  cwd: string | null;
  cols: number;
  rows: number;
}

export interface ShellProfile {
  id: string;
  name: string;
  command: string;
  args: string[];
  env: Record<string, string>;
  kind: string;
}

export type AuthKind = "automatic" | "password" | "identityFile";

export interface Connection {
  id: string;
  name?: string;
  host?: string;
  port?: number;
  user?: string;
  auth?: AuthKind;
  identityFile?: string;
  tags?: string[];
  extraArguments?: string;
  lastConnected?: string | null;
  [key: string]: unknown;
}

export interface VaultSnapshot {
  state: "open" | "locked" | "unlocked";
  encrypted: boolean;
  connections: Connection[];
  error: string | null;
}

export interface AppInfo {
  version: string;
  commit: string;
  automaticUpdates: boolean;
  dataDir: string;
  sshPath: string;
  computerName: string;
  windowsBuild: number;
}

export interface SettingsChangedPayload {
  from: string;
  json: string;
}
