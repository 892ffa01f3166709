import { RefreshCw, Settings } from "lucide-react";
import { useApp } from "../store/store";
import { openSettings } from "../workspace/workspace";
import { syncNow } from "./cloudActions";
import { SyncStatusLine } from "./SyncStatusLine";
import "./cloud.css";

/**
 * The Connections panel's last line: how the sync stands and, signed in, a sync at once and the way
 * to the cloud sync card; signed out, the way to the card to set it up.
 */
export function SyncFooter() {
  const signedIn = useApp((s) => s.cloud?.signedIn === true);
  const syncing = useApp((s) => s.cloud?.status.kind === "syncing");
  return (
    <div className="sync-footer" data-testid="sync-footer">
      <SyncStatusLine />
      {signedIn ? (
        <span className="sync-footer-actions">
          <button type="button" className="button small" data-testid="sync-footer-button" disabled={syncing} onClick={() => void syncNow()}>
            <RefreshCw size={13} className={syncing ? "spin" : undefined} aria-hidden="true" />
            Sync
          </button>
          <button
            type="button"
            className="icon-button"
            title="Sync settings"
            aria-label="Sync settings"
            data-testid="sync-footer-settings"
            onClick={() => openSettings("connections")}
          >
            <Settings size={14} aria-hidden="true" />
          </button>
        </span>
      ) : (
        <button type="button" className="button small" data-testid="sync-footer-button" onClick={() => openSettings("connections")}>
          Set up sync
        </button>
      )}
    </div>
  );
}
