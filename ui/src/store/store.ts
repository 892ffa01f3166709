// One store per window: everything the window's UI shows.

import { createStore } from "zustand/vanilla";
import { useStore as useZustand } from "zustand";
import type { CloudSnapshot } from "../cloud/types";
import { normalizeSettings, type SettingsDocument } from "../core/settings";
import type { AppInfo, Connection, ShellProfile, VaultSnapshot } from "../core/types";
import type { Tab } from "../core/paneTree";
import { hostTranslucency, type Translucency } from "../bridge/host";

export interface SessionMeta {
  title: string;
  exited: boolean;
  bell: boolean;
  activity: boolean;
  atPrompt: boolean;
  cwd?: string;
}

export type Modal =
  | { kind: "settings"; section?: string }
  | { kind: "themes" }
  | { kind: "palette" }
  | { kind: "connection"; connection: Connection | null }
  | { kind: "passphrase"; change: boolean };

export type ContextMenu =
  | { x: number; y: number; session: string }
  | { x: number; y: number; connection: string };

export type ToastTone = "info" | "success" | "error";

export interface Toast {
  id: number;
  text: string;
  tone: ToastTone;
}

export interface AppState {
  ready: boolean;
  settings: SettingsDocument;
  profiles: ShellProfile[];
  appInfo: AppInfo | null;
  systemDark: boolean;
  /** Whether the window can be drawn translucent, or why not; the host tells changes. */
  translucency: Translucency;
  maximized: boolean;
  fullscreen: boolean;
  tabs: Tab[];
  activeTab: string | null;
  meta: Record<string, SessionMeta>;
  /** The program a pane's shell is running right now, by session id (absent at the prompt). */
  programs: Record<string, string>;
  vault: VaultSnapshot | null;
  /** The cloud account and sync state; null until the host has told it (or when it could not). */
  cloud: CloudSnapshot | null;
  modal: Modal | null;
  findOpen: boolean;
  contextMenu: ContextMenu | null;
  toasts: Toast[];
}

function prefersDark(): boolean {
  try {
    return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches;
  } catch {
    return false;
  }
}

export function initialState(): AppState {
  return {
    ready: false,
    settings: normalizeSettings({}),
    profiles: [],
    appInfo: null,
    systemDark: prefersDark(),
    translucency: hostTranslucency(),
    maximized: false,
    fullscreen: false,
    tabs: [],
    activeTab: null,
    meta: {},
    programs: {},
    vault: null,
    cloud: null,
    modal: null,
    findOpen: false,
    contextMenu: null,
    toasts: [],
  };
}

export const store = createStore<AppState>()(() => initialState());

/** Reads the store in a component; re-renders only when the selected value changes. */
export function useApp<T>(selector: (state: AppState) => T): T {
  return useZustand(store, selector);
}

export const getState = store.getState;
export const setState = store.setState;

/** Follows the system colour scheme. */
export function watchSystemScheme(): () => void {
  if (typeof matchMedia !== "function") return () => {};
  const query = matchMedia("(prefers-color-scheme: dark)");
  const onChange = () => setState({ systemDark: query.matches });
  query.addEventListener?.("change", onChange);
  return () => query.removeEventListener?.("change", onChange);
}
