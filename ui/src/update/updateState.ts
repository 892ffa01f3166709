// The update states of a window and what the pill, the card and the notes show for them. No
// React, no host: plain functions of the state.

export type UpdateStatus =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "upToDate"; at: number }
  | { kind: "available"; version: string; notes: string; date?: string }
  | { kind: "downloading"; version: string; notes: string; received: number; total: number | null }
  | { kind: "ready"; version: string; notes: string }
  | { kind: "installing"; version: string }
  | { kind: "error"; message: string };

/** Constants of the schedule, in milliseconds. */
export const enum UpdateTiming {
  FirstCheck = 20_000,
  Every = 21_600_000,
  CheckLimit = 30_000,
}

/** The lines of release notes: bullets ("-", "*", "•") and the spaces after them removed, blanks dropped. */
export function releaseNoteLines(notes: string): string[] {
  return notes
    .split(/\r?\n/)
    .map((line) => line.trim().replace(/^[-*•]\s*/, "").trim())
    .filter((line) => line !== "");
}

/** Percent of a download, or null while the size is unknown (or 0). */
export function downloadPercent(received: number, total: number | null): number | null {
  if (!total) return null;
  return Math.round((received / total) * 100);
}

export type PillIcon = "download" | "loader" | "restart";

export interface PillView {
  tone: "accent" | "quiet";
  icon: PillIcon;
  text: string;
  title: string;
  clickable: boolean;
}

/** The title-bar pill for a state; null when none shows. */
export function pillView(status: UpdateStatus): PillView | null {
  switch (status.kind) {
    case "available":
      return { tone: "accent", icon: "download", text: ` Update ${status.version}`, title: "A new version of Orvane is available", clickable: true };
    case "downloading": {
      const percent = downloadPercent(status.received, status.total);
      return { tone: "quiet", icon: "loader", text: percent === null ? "Downloading" : `${percent}%`, title: "Downloading the update", clickable: true };
    }
    case "ready":
      return { tone: "accent", icon: "restart", text: " Restart to update", title: `Orvane ${status.version} is ready`, clickable: true };
    case "installing":
      return { tone: "quiet", icon: "loader", text: " Installing…", title: "", clickable: false };
    default:
      return null;
  }
}

/** The Updates card's status line after "Version x · ". */
export function cardStatusText(status: UpdateStatus, automaticUpdates: boolean, configured: boolean, timeOfDay: (at: number) => string): string {
  switch (status.kind) {
    case "checking":
      return "Checking…";
    case "upToDate":
      return `Up to date (checked ${timeOfDay(status.at)}).`;
    case "available":
    case "downloading":
    case "ready":
      return `Orvane ${status.version} is available.`;
    case "error":
      return status.message;
    default:
      if (!configured) return "Updates aren't set up in this build.";
      return automaticUpdates ? "Checks every six hours." : PACKAGE_MANAGER_TEXT;
  }
}

/** What a copy installed by the system's package manager says instead of installing itself. */
export const PACKAGE_MANAGER_TEXT = "Installed by your package manager: updates arrive through it (apt, or your software centre).";

/** Whether the update dialog shows for this state. */
export function dialogShows(status: UpdateStatus): status is Extract<UpdateStatus, { version: string }> {
  return status.kind === "available" || status.kind === "downloading" || status.kind === "ready" || status.kind === "installing";
}
