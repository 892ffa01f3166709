import type { SyncTone } from "./syncLabel";
import "./cloud.css";

/** An 8-pixel dot in the colour of the sync state; it pulses while a sync runs. */
export function SyncDot({ tone }: { tone: SyncTone }) {
  return <span className={`sync-dot ${tone}`} data-testid="sync-dot" data-tone={tone} aria-hidden="true" />;
}
