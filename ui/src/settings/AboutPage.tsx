import { FileText, RotateCcw } from "lucide-react";
import { useEffect } from "react";
import { errorText, openNotices } from "../bridge";
import { useApp } from "../store/store";
import { notify } from "../store/toasts";
import { checkForUpdates, loadUpdateConfigured, useUpdates } from "../update/updateStore";
import "../update/update.css";

/** The commit as people quote it: its first seven characters. */
export function shortCommit(commit: string): string {
  return commit.slice(0, 7);
}

export const CREDITS =
  "xterm.js (MIT), GTK and WebKitGTK (LGPL-2.1), JetBrains Mono (Apache-2.0), Liberation Mono (OFL), " +
  "Font Awesome 4 glyphs (OFL), iTerm2-Color-Schemes (MIT), Lucide icons (ISC), OpenSSL (Apache-2.0) and more.";

async function showNotices(): Promise<void> {
  try {
    await openNotices();
  } catch (error) {
    notify(errorText(error), "error");
  }
}

export function AboutPage() {
  const info = useApp((s) => s.appInfo);
  const updatesSetUp = useUpdates((s) => s.configured === true);
  useEffect(() => void loadUpdateConfigured(), []);
  const version = info?.version || "dev";
  const commit = info?.commit ? ` (${shortCommit(info.commit)})` : "";
  return (
    <>
      <div className="settings-about-head">
        <span className="settings-about-logo" aria-hidden="true">
          <span className="accent">&gt;_</span>
        </span>
        <div>
          <div className="settings-about-name">Orvane for Linux</div>
          <div className="settings-muted" data-testid="settings-version">
            Version {version}
            {commit} · Free software from many hands, listed below.
          </div>
        </div>
      </div>
      <p className="settings-muted">Tabs and splits for your shells, and saved SSH connections that open in a click.</p>
      {updatesSetUp && (
        <div className="settings-about-buttons">
          <button type="button" className="button" data-testid="about-check-updates" onClick={() => void checkForUpdates(true)}>
            <RotateCcw size={14} aria-hidden="true" />
            Check for updates
          </button>
        </div>
      )}
      <section className="settings-card">
        <div className="settings-card-heading">
          <span>Open source inside</span>
          <button type="button" className="button" data-testid="settings-notices" onClick={() => void showNotices()}>
            <FileText size={14} aria-hidden="true" />
            Third-party notices
          </button>
        </div>
        <p className="settings-muted">{CREDITS}</p>
      </section>
      {info && (
        <div className="settings-faint settings-selectable" data-testid="settings-host-facts">
          {info.computerName && <div>Computer: {info.computerName}</div>}
          <div>Settings folder: {info.dataDir}</div>
        </div>
      )}
    </>
  );
}
