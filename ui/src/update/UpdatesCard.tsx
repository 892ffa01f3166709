import { LoaderCircle, RotateCcw } from "lucide-react";
import { useEffect } from "react";
import { updateSettings } from "../store/settings";
import { useApp } from "../store/store";
import { cardStatusText } from "./updateState";
import { checkForUpdates, loadUpdateConfigured, useUpdates } from "./updateStore";
import "./update.css";

const MODES: [string, string][] = [
  ["check", "Tell me when there's an update"],
  ["download", "Download updates in the background"],
  ["off", "Off"],
];

const timeOfDay = (at: number) => new Date(at).toLocaleTimeString();

/** The settings card of automatic updates, with "Check now" and the last outcome. */
export function UpdatesCard() {
  const mode = useApp((s) => s.settings.updates.mode);
  const info = useApp((s) => s.appInfo);
  const status = useUpdates((s) => s.status);
  const configured = useUpdates((s) => s.configured);
  useEffect(() => void loadUpdateConfigured(), []);
  const usable = configured === true;
  return (
    <section className="settings-card" data-testid="updates-card">
      <div className="settings-card-heading">
        <span>
          <RotateCcw size={14} aria-hidden="true" /> Updates
        </span>
      </div>
      {usable && (
        <div className="update-card-row">
          <label className="update-card-mode">
            <span>Automatic updates</span>
            <select className="field" data-testid="updates-mode" value={mode} onChange={(event) => updateSettings((d) => void (d.updates.mode = event.target.value))}>
              {MODES.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <button type="button" className="button" data-testid="updates-check-now" disabled={status.kind === "checking"} onClick={() => void checkForUpdates(true)}>
            {status.kind === "checking" ? <LoaderCircle size={14} className="spin" aria-hidden="true" /> : null}
            Check now
          </button>
        </div>
      )}
      <div className="settings-faint update-card-line" data-testid="updates-line">
        Version {info?.version || "dev"} · {cardStatusText(status, info?.automaticUpdates !== false, usable, timeOfDay)}
      </div>
    </section>
  );
}
