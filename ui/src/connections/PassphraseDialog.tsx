import { KeyRound, Loader2 } from "lucide-react";
import { useState } from "react";
import { desktopPlatform, errorText, vaultSetPassphrase } from "../bridge";
import { platformTexts } from "../core/platform";
import { setState } from "../store/store";
import { notify } from "../store/toasts";
import { DialogFrame } from "../workspace/DialogFrame";
import { closeModal } from "../workspace/workspace";
import { canSetPassphrase, lengthHint, matchHint } from "./passphraseRules";
import "./connections.css";

/** Turns encryption on, or changes the passphrase (`change`). The passphrase goes only to the host. */
export function PassphraseDialog({ change }: { change: boolean }) {
  const [passphrase, setPassphrase] = useState("");
  const [again, setAgain] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const form = { passphrase, again, busy };
  const title = change ? "Change the vault passphrase" : "Encrypt your connections";
  const tooShort = lengthHint(passphrase);
  const mismatch = matchHint(form);

  const submit = async () => {
    if (!canSetPassphrase(form)) return;
    setBusy(true);
    setError(null);
    try {
      setState({ vault: await vaultSetPassphrase(passphrase) });
      closeModal();
      notify(change ? "Passphrase changed" : "Connections are encrypted", "success");
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <DialogFrame label={title} title={title} icon={<KeyRound size={16} aria-hidden="true" />} onClose={closeModal}>
      <form
        className="conn-form narrow"
        data-testid="passphrase-dialog"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <div className="form-body">
          <p className="conn-text-muted">
            Pick a passphrase you'll remember. It is never stored or sent anywhere, so nobody, not even Orvane, can recover your connections without it.
            Using cloud sync? Use the same passphrase as on {platformTexts(desktopPlatform()).otherDevices}.
          </p>
          <label className="form-field">
            <span className="form-label">Passphrase</span>
            <input
              className="field"
              type="password"
              autoFocus
              autoComplete="new-password"
              data-testid="passphrase-first"
              value={passphrase}
              onChange={(e) => setPassphrase(e.target.value)}
            />
            {tooShort && <span className="form-hint" data-testid="passphrase-length">{tooShort}</span>}
          </label>
          <label className="form-field">
            <span className="form-label">Again</span>
            <input className="field" type="password" autoComplete="new-password" data-testid="passphrase-again" value={again} onChange={(e) => setAgain(e.target.value)} />
            {mismatch && (
              <span className="form-hint danger" data-testid="passphrase-mismatch">
                {mismatch}
              </span>
            )}
          </label>
          {error && (
            <div className="notice error" role="alert" data-testid="passphrase-error">
              {error}
            </div>
          )}
        </div>
        <div className="dialog-footer">
          <span className="spacer" />
          <button type="button" className="button" onClick={closeModal}>
            Cancel
          </button>
          <button type="submit" className="button primary" data-testid="passphrase-submit" disabled={!canSetPassphrase(form)}>
            {busy && <Loader2 size={14} className="spin" aria-hidden="true" />}
            {change ? "Change" : "Encrypt"}
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}
