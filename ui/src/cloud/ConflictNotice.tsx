import { TriangleAlert } from "lucide-react";
import { desktopPlatform } from "../bridge";
import { platformTexts } from "../core/platform";
import { useApp } from "../store/store";
import { resolveConflict } from "./cloudActions";
import { conflictAuthor } from "./syncLabel";
import "./cloud.css";

/** Asks which copy of the connections wins while the cloud copy and the local one both changed. */
export function ConflictNotice() {
  const status = useApp((s) => s.cloud?.status ?? null);
  if (status?.kind !== "conflict") return null;
  const author = conflictAuthor(status.updatedBy);
  const here = platformTexts(desktopPlatform()).thisDevice;
  return (
    <div className="notice warning cloud-conflict" role="alert" data-testid="conflict-notice">
      <div className="cloud-conflict-text">
        <TriangleAlert size={15} className="warn" aria-hidden="true" />
        <div className="cloud-conflict-words">
          <span>
            <strong>Connections changed in two places.</strong>
            {` ${author} saved newer connections, and ${here} has changes of its own. Which copy should win?`}
          </span>
          {status.passphraseDiffers && (
            <p data-testid="conflict-passphrase">
              {`The two copies are sealed with different passphrases. “Use the cloud copy” keeps the passphrase set on ${author}; “Keep ${here}'s” keeps ${here}'s passphrase, and ${author} will need it to open the connections.`}
            </p>
          )}
        </div>
      </div>
      <div className="cloud-conflict-actions">
        <button type="button" className="button small" data-testid="conflict-use-cloud" onClick={() => void resolveConflict("cloud")}>
          Use the cloud copy
        </button>
        <button type="button" className="button small" data-testid="conflict-keep-local" onClick={() => void resolveConflict("local")}>
          Keep {here}'s
        </button>
      </div>
    </div>
  );
}
