// The host's updater: check the feed, download and install an update, start the program again.
// Every call needs the host; in the preview there are no updates.

import { channel, invoke } from "./invoke";

/** An update the feed offers, kept by the host under `rid` until installed or closed. */
export interface UpdateRecord {
  rid: number;
  version: string;
  body: string;
  date: string | null;
}

/** What a download reports: the announced length once, then the bytes as they arrive. */
export type DownloadEvent = { event: "Started"; contentLength: number | null } | { event: "Progress"; chunkLength: number };

/** Whether this build has an update feed and a signing key. */
export const updateConfigured = () => invoke<boolean>("update_configured");

/** Asks the feed; the newer version on offer, or null when this one is the newest. */
export const updateCheck = (timeoutMs: number) => invoke<UpdateRecord | null>("update_check", { timeoutMs });

/** Downloads and checks an update; resolves once it is ready to install. */
export async function updateDownload(rid: number, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const events = channel((message) => onEvent(message as DownloadEvent));
  try {
    await invoke<null>("update_download", { rid, onEvent: events });
  } finally {
    events.close();
  }
}

export const updateCancel = (rid: number) => invoke<null>("update_cancel", { rid });
export const updateInstall = (rid: number) => invoke<null>("update_install", { rid });
export const updateClose = (rid: number) => invoke<null>("update_close", { rid });
/** Ends this program and starts it again (the installed version). */
export const updateRelaunch = () => invoke<null>("update_relaunch");
