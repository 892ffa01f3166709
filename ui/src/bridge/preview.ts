// Answers the bridge commands when the page runs in a plain browser, so the UI
// can be developed and shown without a host.

import type { CloudSnapshot } from "../cloud/types";
import { PreviewShell } from "../core/previewShell";
import type { AppInfo, Connection, PtySpec, ShellProfile, VaultSnapshot } from "../core/types";
import { emitLocal } from "./events";
import { LocalChannel } from "./previewChannel";

export const PREVIEW_SETTINGS_KEY = "orvane-mock-settings";

const profiles: ShellProfile[] = [
  { id: "pwsh", name: "PowerShell", command: "C:\\Program Files\\PowerShell\\7\\pwsh.exe", args: ["-NoLogo"], env: {}, kind: "powershell" },
  { id: "powershell", name: "Windows PowerShell", command: "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", args: ["-NoLogo"], env: {}, kind: "powershell" },
  { id: "cmd", name: "Command Prompt", command: "C:\\Windows\\System32\\cmd.exe", args: [], env: { PROMPT: "$P$G" }, kind: "cmd" },
  { id: "wsl:Ubuntu", name: "Ubuntu", command: "C:\\Windows\\System32\\wsl.exe", args: ["-d", "Ubuntu", "--cd", "~"], env: {}, kind: "wsl" },
  { id: "gitbash", name: "Git Bash", command: "C:\\Program Files\\Git\\bin\\bash.exe", args: ["--login", "-i"], env: { TERM: "xterm-256color", CHERE_INVOKING: "1" }, kind: "bash" },
];

function sampleConnections(): Connection[] {
  return [
    { auth: "automatic", extraArguments: "", host: "build.example.net", id: "5E0B7C1A-3D2F-4B8E-9A61-0C2D4E6F8A10", identityFile: "", lastConnected: "2026-12-10T08:15:00Z", name: "Build server", port: 22, tags: ["work"], user: "deploy" },
    { auth: "password", extraArguments: "", host: "192.168.1.20", id: "9C3E5A7B-1F2D-4C6E-8B0A-2D4F6A8C0E12", identityFile: "", name: "Home NAS", port: 2222, tags: ["home"], user: "admin" },
    { auth: "identityFile", extraArguments: "-o ServerAliveInterval=30", host: "pi.local", id: "1A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D", identityFile: "~/.ssh/id_ed25519", name: "", port: 22, tags: [], user: "pi" },
  ];
}

let vault: VaultSnapshot = { state: "unlocked", encrypted: true, connections: sampleConnections(), error: null };
const withSecret = new Set<string>();

const appInfo: AppInfo = {
  version: "0.1.0",
  commit: "0000000000000000000000000000000000000000",
  automaticUpdates: false,
  dataDir: "C:\\Users\\preview\\AppData\\Roaming\\Orvane",
  sshPath: "C:\\Windows\\System32\\OpenSSH\\ssh.exe",
  computerName: "PREVIEW-PC",
  windowsBuild: 22631,
};

function signedOutCloud(): CloudSnapshot {
  return {
    status: { kind: "signedOut" },
    signedIn: false,
    email: null,
    provider: null,
    lastError: null,
    googleAvailable: true,
    appleAvailable: true,
    deviceName: "PREVIEW-PC",
    notice: null,
  };
}

let cloud = signedOutCloud();

/** The preview's cloud state after a change, announced as the host would. */
function changedCloud(next: CloudSnapshot): CloudSnapshot {
  cloud = next;
  emitLocal("cloud-changed", structuredClone(cloud));
  return structuredClone(cloud);
}

const syncedNow = (): CloudSnapshot => ({ ...cloud, status: { kind: "upToDate", at: new Date().toISOString().replace(/\.\d+Z$/, "Z") } });

interface PreviewPty {
  shell: PreviewShell;
  onData: LocalChannel;
  onExit: LocalChannel;
  timer: ReturnType<typeof setTimeout>;
}

const ptys = new Map<number, PreviewPty>();
let nextPty = 0;
const encoder = new TextEncoder();

function randomUuid(): string {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === "function") return c.randomUUID().toUpperCase();
  const hex = () => Math.floor(Math.random() * 16).toString(16);
  return "xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx".replace(/x/g, hex).toUpperCase();
}

function snapshotCopy(): VaultSnapshot {
  return structuredClone(vault);
}

function changedVault(): VaultSnapshot {
  const snap = snapshotCopy();
  emitLocal("vault-changed", snapshotCopy());
  return snap;
}

function spawn(spec: PtySpec, onData: LocalChannel, onExit: LocalChannel): number {
  void spec;
  const id = ++nextPty;
  const shell = new PreviewShell({
    write: (text) => void onData.deliver(encoder.encode(text)),
    exit: (code) => {
      ptys.delete(id);
      clearTimeout(entry.timer);
      setTimeout(() => void onExit.deliver(code), 0);
    },
  });
  const entry: PreviewPty = { shell, onData, onExit, timer: setTimeout(() => shell.banner(), 120) };
  ptys.set(id, entry);
  return id;
}

/** The preview backend's answer to one command. */
export async function previewInvoke(command: string, args: Record<string, unknown>): Promise<unknown> {
  switch (command) {
    case "pty_spawn":
      return spawn(args.spec as PtySpec, args.onData as LocalChannel, args.onExit as LocalChannel);
    case "pty_write": {
      const pty = ptys.get(args.id as number);
      // eslint-disable-next-line @typescript-eslint/only-throw-error -- rejects with plain text, as the host does
      if (!pty) throw "The terminal has closed.";
      pty.shell.input(String(args.data));
      return null;
    }
    case "pty_kill": {
      const pty = ptys.get(args.id as number);
      if (pty) {
        clearTimeout(pty.timer);
        ptys.delete(args.id as number);
      }
      return null;
    }
    case "list_profiles":
      return structuredClone(profiles);
    case "vault_snapshot":
      return snapshotCopy();
    case "vault_save": {
      const connection = { ...(args.connection as Connection) };
      const index = vault.connections.findIndex((c) => c.id === connection.id);
      if (index >= 0) vault.connections[index] = connection;
      else {
        connection.id = randomUuid();
        vault.connections.push(connection);
      }
      changedVault();
      return structuredClone(connection);
    }
    case "vault_delete":
      vault.connections = vault.connections.filter((c) => c.id !== args.id);
      changedVault();
      return null;
    case "vault_lock":
      if (!vault.encrypted) return snapshotCopy();
      vault = { ...vault, state: "locked", connections: [] };
      return changedVault();
    case "vault_unlock":
      // The preview has no passphrase to check: any one opens the sample vault.
      if (vault.state !== "locked") return snapshotCopy();
      vault = { ...vault, state: "unlocked", connections: sampleConnections() };
      return changedVault();
    case "vault_set_passphrase":
      // eslint-disable-next-line @typescript-eslint/only-throw-error -- rejects with plain text, as the host does
      if (vault.state === "locked") throw "Unlock the vault first.";
      vault = { ...vault, state: "unlocked", encrypted: true };
      return changedVault();
    case "vault_remove_encryption":
      // eslint-disable-next-line @typescript-eslint/only-throw-error -- rejects with plain text, as the host does
      if (vault.state !== "unlocked") throw "Unlock the vault first.";
      vault = { ...vault, state: "open", encrypted: false };
      return changedVault();
    case "connection_secret_set":
      // Only whether one is saved: the preview keeps no secret.
      if (args.secret === null) withSecret.delete(String(args.id));
      else withSecret.add(String(args.id));
      return null;
    case "connection_secret_exists":
      return withSecret.has(String(args.id));
    case "connection_launch": {
      const c = vault.connections.find((x) => x.id === args.id);
      const target = c ? `${c.user ? `${c.user}@` : ""}${c.host ?? ""}` : "localhost";
      const spec: PtySpec = { command: "ssh.exe", args: [target], env: {}, cwd: null, cols: args.cols as number, rows: args.rows as number };
      return spec;
    }
    case "settings_load":
      return localStorage.getItem(PREVIEW_SETTINGS_KEY);
    case "settings_save":
      localStorage.setItem(PREVIEW_SETTINGS_KEY, String(args.json));
      return null;
    case "app_info":
      return { ...appInfo };
    case "fonts_monospace":
      return ["DejaVu Sans Mono", "Liberation Mono"];
    case "cloud_snapshot":
    case "cloud_refresh":
      // The preview's cloud copy is this state itself: a look at it finds nothing new.
      return structuredClone(cloud);
    case "cloud_sign_in":
      // No browser in the preview: the account is signed in at once.
      return changedCloud({ ...syncedNow(), signedIn: true, email: "preview@example.org", provider: String(args.provider) });
    case "cloud_sync_now":
    case "cloud_resolve":
      return cloud.signedIn ? changedCloud(syncedNow()) : structuredClone(cloud);
    case "cloud_sign_out":
    case "cloud_delete_account":
      return changedCloud(signedOutCloud());
    default:
      return null;
  }
}

/** Test hook: forget every preview terminal and restore the sample vault. */
export function resetPreview(): void {
  for (const pty of ptys.values()) clearTimeout(pty.timer);
  ptys.clear();
  vault = { state: "unlocked", encrypted: true, connections: sampleConnections(), error: null };
  withSecret.clear();
  cloud = signedOutCloud();
}
