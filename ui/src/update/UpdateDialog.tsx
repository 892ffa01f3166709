import { Sparkles } from "lucide-react";
import { DialogFrame } from "../workspace/DialogFrame";
import { useApp } from "../store/store";
import { UpdateIcon } from "./icons";
import { ReleaseNotes } from "./ReleaseNotes";
import { dialogShows, PACKAGE_MANAGER_TEXT } from "./updateState";
import { closeUpdateDialog, restartAndUpdate, useUpdates } from "./updateStore";
import "./update.css";

function DownloadBar({ received, total }: { received: number; total: number | null }) {
  const known = !!total;
  const fill = total ? Math.min(100, (received / total) * 100) : 35;
  return (
    <div className={`update-progress${known ? "" : " sliding"}`} data-testid="update-progress" role="progressbar" aria-valuenow={known ? Math.round(fill) : undefined}>
      <div className="update-progress-fill" style={{ width: `${fill}%` }} />
    </div>
  );
}

/** The update dialog: what is new, the download's progress, and the restart that installs it. */
export function UpdateDialog() {
  const open = useUpdates((s) => s.dialog);
  const status = useUpdates((s) => s.status);
  const info = useApp((s) => s.appInfo);
  if (!open || !dialogShows(status)) return null;
  const notes = "notes" in status ? status.notes : "";
  const busy = status.kind === "downloading" || status.kind === "installing";
  const installsItself = info?.automaticUpdates !== false;
  return (
    <DialogFrame label="Update" onClose={closeUpdateDialog}>
      <div className="update-dialog" data-testid="update-dialog">
        <div className="update-dialog-head">
          <Sparkles size={18} className="accent" aria-hidden="true" />
          <span className="update-dialog-title">Orvane {status.version} is available</span>
        </div>
        <p className="settings-muted" data-testid="update-version-note">
          You have {info?.version || "an older version"}.
          {installsItself && " The update is signed by Orvane's publisher and checked before it installs."}
        </p>
        <div className="update-field-label">What's new</div>
        <ReleaseNotes notes={notes} />
        {status.kind === "downloading" && <DownloadBar received={status.received} total={status.total} />}
        {!installsItself && (
          <p className="settings-muted" data-testid="update-package-manager">
            {PACKAGE_MANAGER_TEXT}
          </p>
        )}
      </div>
      <div className="dialog-footer">
        <span className="spacer" />
        <button type="button" className="button" data-testid="update-later" onClick={closeUpdateDialog}>
          Later
        </button>
        {installsItself && (
          <button type="button" className="button primary" data-testid="update-install" disabled={busy} onClick={() => void restartAndUpdate()}>
            <UpdateIcon icon={busy ? "loader" : "restart"} />
            {status.kind === "installing" ? "Installing…" : "Restart and update"}
          </button>
        )}
      </div>
    </DialogFrame>
  );
}
