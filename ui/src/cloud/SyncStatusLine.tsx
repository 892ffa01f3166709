import { useApp } from "../store/store";
import { SyncDot } from "./SyncDot";
import { labelRefreshMs, syncLabel } from "./syncLabel";
import { useNow } from "./useNow";

/** The sync state in one line: the dot and the words, with the detail as the words' tooltip. */
export function SyncStatusLine() {
  const cloud = useApp((s) => s.cloud);
  const label = syncLabel(cloud, useNow((now) => labelRefreshMs(cloud, now)));
  return (
    <span className="sync-line" data-testid="sync-line">
      <SyncDot tone={label.tone} />
      <span className="sync-line-text" data-testid="sync-text" title={label.detail}>
        {label.text}
      </span>
    </span>
  );
}
