import { UpdateIcon } from "./icons";
import { pillView } from "./updateState";
import { openUpdateDialog, useUpdates } from "./updateStore";
import "./update.css";

/** The title bar's update pill: shown while an update is on offer, downloading, ready or installing. */
export function UpdatePill() {
  const status = useUpdates((s) => s.status);
  const view = pillView(status);
  if (!view) return null;
  return (
    <button
      type="button"
      className={`update-pill ${view.tone}`}
      data-testid="update-pill"
      data-state={status.kind}
      title={view.title || undefined}
      disabled={!view.clickable}
      onClick={view.clickable ? openUpdateDialog : undefined}
    >
      <UpdateIcon icon={view.icon} size={13} />
      <span>{view.text}</span>
    </button>
  );
}
