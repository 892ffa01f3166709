// The update store of one window and its operations: checking (on a schedule or when asked),
// downloading, installing and the dialog flag. Each window runs its own store and schedule.

import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import {
  confirm,
  errorText,
  isPreview,
  updateCheck,
  updateClose,
  updateConfigured,
  updateDownload,
  updateInstall,
  updateRelaunch,
  type UpdateRecord,
} from "../bridge";
import { getState as appState } from "../store/store";
import { notify } from "../store/toasts";
import { UpdateTiming, type UpdateStatus } from "./updateState";

export interface UpdateStoreState {
  status: UpdateStatus;
  dialog: boolean;
  /** The record of the last check that found an update. */
  current: UpdateRecord | null;
  checking: boolean;
  /** Whether the host has a feed to check: null until asked. */
  configured: boolean | null;
}

export function initialUpdateState(): UpdateStoreState {
  return { status: { kind: "idle" }, dialog: false, current: null, checking: false, configured: null };
}

export const updateStore = createStore<UpdateStoreState>()(() => initialUpdateState());
const set = updateStore.setState;
const get = updateStore.getState;

export function useUpdates<T>(selector: (state: UpdateStoreState) => T): T {
  return useStore(updateStore, selector);
}

let firstTick: ReturnType<typeof setTimeout> | null = null;
let repeating: ReturnType<typeof setInterval> | null = null;

/** Forgets everything (tests). */
export function resetUpdates(): void {
  stopUpdateSchedule();
  updateStore.setState(initialUpdateState(), true);
}

export const openUpdateDialog = () => set({ dialog: true });
export const closeUpdateDialog = () => set({ dialog: false });

/** Asks the host once whether this build has an update feed. */
export async function loadUpdateConfigured(): Promise<boolean> {
  if (isPreview()) return false;
  const known = get().configured;
  if (known !== null) return known;
  const configured = await updateConfigured().then(
    (value) => value === true,
    () => false,
  );
  set({ configured });
  return configured;
}

/** Checks the feed; a manual check reports its outcome and opens the dialog for an update. */
export async function checkForUpdates(manual: boolean): Promise<void> {
  if (isPreview()) return;
  const { checking, status } = get();
  if (checking) return;
  if (status.kind === "downloading" || status.kind === "installing" || status.kind === "ready") {
    if (manual) openUpdateDialog();
    return;
  }
  set({ checking: true, status: { kind: "checking" } });
  try {
    const found = await updateCheck(UpdateTiming.CheckLimit);
    if (!found) {
      set({ status: { kind: "upToDate", at: Date.now() } });
      if (manual) notify(`Orvane ${appState().appInfo?.version ?? ""} is the newest version.`, "success");
      return;
    }
    const previous = get().current;
    if (previous) void updateClose(previous.rid).catch(() => {});
    set({
      current: found,
      status: { kind: "available", version: found.version, notes: found.body ?? "", ...(found.date ? { date: found.date } : {}) },
    });
    if (manual) openUpdateDialog();
    else if (appState().settings.updates.mode === "download" && installsItself()) void downloadUpdate();
  } catch (error) {
    const message = errorText(error);
    set({ status: { kind: "error", message } });
    if (manual) notify(`Couldn't check for updates: ${message}`, "error");
  } finally {
    set({ checking: false });
  }
}

/** Downloads the kept update; whether an update is ready to install. */
export async function downloadUpdate(): Promise<boolean> {
  const { current, status } = get();
  if (!current || status.kind !== "available") return status.kind === "ready";
  const { version, notes } = status;
  let received = 0;
  let total: number | null = null;
  set({ status: { kind: "downloading", version, notes, received, total } });
  try {
    await updateDownload(current.rid, (event) => {
      if (event.event === "Started") total = event.contentLength ?? null;
      else received += event.chunkLength;
      // A check or a failure may have moved on meanwhile; only a running download is updated.
      if (get().status.kind === "downloading") set({ status: { kind: "downloading", version, notes, received, total } });
    });
    set({ status: { kind: "ready", version, notes } });
    return true;
  } catch (error) {
    set({ status: { kind: "error", message: `The update didn't download: ${errorText(error)}` } });
    return false;
  }
}

/** Downloads if needed, puts the update in place and starts the program again. */
export async function installUpdate(): Promise<void> {
  try {
    if (!(await downloadUpdate())) return;
    const { status, current } = get();
    if (status.kind !== "ready" || !current) return;
    set({ status: { kind: "installing", version: status.version } });
    await updateInstall(current.rid);
    set({ current: null });
    await updateRelaunch();
  } catch (error) {
    set({ status: { kind: "error", message: `The update didn't install: ${errorText(error)}` } });
  }
}

/** The dialog's primary button: with tabs open, asks first. */
export async function restartAndUpdate(): Promise<void> {
  if (appState().tabs.length > 0) {
    const ok = await confirm(
      "Orvane closes to install the update and opens again right after. Running terminals and connections will end.",
      "Install update",
      "Restart and update",
    );
    if (!ok) return;
  }
  await installUpdate();
}

/** Whether this copy replaces itself (a package manager's copy is updated by the package manager). */
export function installsItself(): boolean {
  return appState().appInfo?.automaticUpdates !== false;
}

function tick(): void {
  if (appState().settings.updates.mode !== "off") void checkForUpdates(false);
}

/** Window start-up: checks 20 s after start, then every 6 hours, when this copy updates itself. */
export async function startUpdateSchedule(): Promise<void> {
  if (isPreview()) return;
  // Asked even when no schedule runs: the palette offers "Check for updates" only with a feed.
  if (!(await loadUpdateConfigured()) || appState().appInfo?.automaticUpdates !== true) return;
  stopUpdateSchedule();
  firstTick = setTimeout(() => {
    firstTick = null;
    tick();
    if (repeating) clearInterval(repeating);
    repeating = setInterval(tick, UpdateTiming.Every);
  }, UpdateTiming.FirstCheck);
}

export function stopUpdateSchedule(): void {
  if (firstTick) clearTimeout(firstTick);
  if (repeating) clearInterval(repeating);
  firstTick = null;
  repeating = null;
}
