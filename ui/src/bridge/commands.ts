// One wrapper per host command, arguments in the command table's order.

import type { CloudSnapshot, SignInProvider } from "../cloud/types";
import type { AppInfo, Connection, PtySpec, ShellProfile, VaultSnapshot } from "../core/types";
import { channel, invoke, listen } from "./invoke";

/** Output as bytes, or as a string when the host found the bytes to be UTF-8 text. */
export type DataHandler = (data: Uint8Array | string) => void | Promise<unknown>;
export type ExitHandler = (code: number) => void;

export interface SpawnedPty {
  id: number;
  /** Stops delivering messages of this process to the handlers. */
  close(): void;
}

function toOutput(message: unknown): Uint8Array | string {
  if (typeof message === "string") return message;
  if (message instanceof Uint8Array) return message;
  if (message instanceof ArrayBuffer) return new Uint8Array(message);
  if (ArrayBuffer.isView(message)) return new Uint8Array(message.buffer, message.byteOffset, message.byteLength);
  if (Array.isArray(message)) return Uint8Array.from(message as number[]);
  return new Uint8Array(0);
}

/**
 * Starts a process in a pseudo terminal. Each output batch reaches `onData` as
 * bytes, or as a string when it is UTF-8 text (the emulator takes either); the promise `onData` returns is handed back to the host, which counts
 * the batch as consumed only once it settles. `onExit` gets the exit code once.
 */
export async function spawnPty(spec: PtySpec, onData: DataHandler, onExit: ExitHandler): Promise<SpawnedPty> {
  const data = channel((message) => onData(toOutput(message)));
  // The data channel stays open after the exit code: output the host sent
  // before it may still be on its way. close() releases both.
  const exit = channel((message) => {
    exit.close();
    onExit(typeof message === "number" ? message : Number(message));
  });
  try {
    const id = await invoke<number>("pty_spawn", { spec, onData: data, onExit: exit });
    return {
      id,
      close() {
        data.close();
        exit.close();
      },
    };
  } catch (error) {
    data.close();
    exit.close();
    throw error;
  }
}

export const ptyWrite = (id: number, data: string) => invoke<null>("pty_write", { id, data });
export const ptyResize = (id: number, cols: number, rows: number) => invoke<null>("pty_resize", { id, cols, rows });
export const ptyKill = (id: number) => invoke<null>("pty_kill", { id });
/** The folder the process works in now, as the system sees it; null where it cannot tell. */
export const ptyFolder = (id: number) => invoke<string | null>("pty_folder", { id });
/** The program the session runs in the foreground when that is not its shell; null when idle. */
export const ptyForeground = (id: number) => invoke<string | null>("pty_foreground", { id });
export const listProfiles = () => invoke<ShellProfile[]>("list_profiles");
export const vaultSnapshot = () => invoke<VaultSnapshot>("vault_snapshot");
export const vaultSave = (connection: Connection) => invoke<Connection>("vault_save", { connection });
export const vaultDelete = (id: string) => invoke<null>("vault_delete", { id });
export const vaultLock = () => invoke<VaultSnapshot>("vault_lock");
export const vaultUnlock = (passphrase: string) => invoke<VaultSnapshot>("vault_unlock", { passphrase });
export const vaultSetPassphrase = (passphrase: string) => invoke<VaultSnapshot>("vault_set_passphrase", { passphrase });
export const vaultRemoveEncryption = () => invoke<VaultSnapshot>("vault_remove_encryption");
export const connectionSecretSet = (id: string, secret: string | null) => invoke<null>("connection_secret_set", { id, secret });
export const connectionSecretExists = (id: string) => invoke<boolean>("connection_secret_exists", { id });
export const connectionLaunch = (id: string, cols: number, rows: number, keepAlive: boolean) =>
  invoke<PtySpec>("connection_launch", { id, cols, rows, keepAlive });
/**
 * The stored settings text; null when there is none; or, when the file could not be read as
 * the document, where the host moved it so that no save overwrites it.
 */
export type SettingsLoadResult = string | null | { keptAside: string };
export const settingsLoad = () => invoke<SettingsLoadResult>("settings_load");
export const settingsSave = (json: string) => invoke<null>("settings_save", { json });
export const appInfo = () => invoke<AppInfo>("app_info");
/** The installed monospace font families, sorted, each once. */
export const fontsMonospace = () => invoke<string[]>("fonts_monospace");
/** Opens another window; its first shell starts in `cwd` when one is given, else in the home folder. */
export const newWindow = (cwd?: string) => invoke<null>("new_window", cwd === undefined ? {} : { cwd });
export const openNotices = () => invoke<null>("open_notices");
/**
 * Opens a local file or folder (an absolute path) with the system's default application. A
 * program is never run: its folder is opened instead, and the answer says which was opened.
 */
export const openPath = (path: string) => invoke<"file" | "folder" | null>("open_path", { path });

// Cloud sync: every call answers with the state after it; problems show inside that state.
export const cloudSnapshot = () => invoke<CloudSnapshot>("cloud_snapshot");
/** Resolves once the sign-in has ended, whichever way: the snapshot says how. */
export const cloudSignIn = (provider: SignInProvider) => invoke<CloudSnapshot>("cloud_sign_in", { provider });
export const cloudCancelSignIn = () => invoke<null>("cloud_cancel_sign_in");
export const cloudSyncNow = () => invoke<CloudSnapshot>("cloud_sync_now");
/** A quick look at the cloud copy; the host skips it when it looked a moment ago, so ask freely. */
export const cloudRefresh = () => invoke<CloudSnapshot>("cloud_refresh");
export const cloudResolve = (keep: "cloud" | "local") => invoke<CloudSnapshot>("cloud_resolve", { keep });
export const cloudSignOut = () => invoke<CloudSnapshot>("cloud_sign_out");
/** Fails with the host's text when the service refuses; the session then stays. */
export const cloudDeleteAccount = () => invoke<CloudSnapshot>("cloud_delete_account");
/** Every change of the cloud state, in every window. Returns the unsubscribe function. */
export const onCloudChanged = (handler: (cloud: CloudSnapshot) => void) => listen<CloudSnapshot>("cloud-changed", handler);
