import { useApp } from "../store/store";
import { openSettings } from "../workspace/workspace";
import { SyncStatusLine } from "./SyncStatusLine";
import "./cloud.css";

/** The Connections panel's last line: how the sync stands, and the way to the cloud sync card. */
export function SyncFooter() {
  const signedIn = useApp((s) => s.cloud?.signedIn === true);
  return (
    <div className="sync-footer" data-testid="sync-footer">
      <SyncStatusLine />
      <button type="button" className="button small" data-testid="sync-footer-button" onClick={() => openSettings("connections")}>
        {signedIn ? "Sync" : "Set up sync"}
      </button>
    </div>
  );
}
