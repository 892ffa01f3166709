import { Loader2, Lock } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { desktopPlatform, errorText, vaultUnlock } from "../bridge";
import { platformTexts } from "../core/platform";
import { setState } from "../store/store";
import { canUnlock } from "./passphraseRules";

/** The panel's body while the vault is locked. The passphrase goes to the host and nowhere else. */
export function UnlockForm({ autoFocus }: { autoFocus: boolean }) {
  const [passphrase, setPassphrase] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (autoFocus) field.current?.focus();
  }, [autoFocus]);

  const submit = async () => {
    if (!canUnlock(passphrase, busy)) return;
    setBusy(true);
    setError(null);
    try {
      setState({ vault: await vaultUnlock(passphrase) });
      setPassphrase("");
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form
      className="conn-centre unlock-form"
      data-testid="unlock-form"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <Lock size={28} className="conn-centre-icon" aria-hidden="true" />
      <div className="conn-heading">Connections are locked</div>
      <p className="conn-text-muted">Enter the vault passphrase to unlock them on {platformTexts(desktopPlatform()).thisDevice}. It's the same passphrase as on {platformTexts(desktopPlatform()).otherDevices}.</p>
      <input
        ref={field}
        type="password"
        className="field"
        placeholder="Passphrase"
        aria-label="Passphrase"
        data-testid="unlock-passphrase"
        value={passphrase}
        autoComplete="off"
        onChange={(event) => setPassphrase(event.target.value)}
      />
      {error && (
        <div className="conn-danger-text" role="alert" data-testid="unlock-error">
          {error}
        </div>
      )}
      <button type="submit" className="button primary" data-testid="unlock-button" disabled={!canUnlock(passphrase, busy)}>
        {busy && <Loader2 size={14} className="spin" aria-hidden="true" />}
        Unlock
      </button>
    </form>
  );
}
