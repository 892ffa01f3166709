import { KeyRound, Lock, LockOpen, ShieldCheck } from "lucide-react";
import { confirm, desktopPlatform, errorText, vaultLock, vaultRemoveEncryption } from "../bridge";
import { platformTexts } from "../core/platform";
import { setState, useApp } from "../store/store";
import { notify } from "../store/toasts";
import "./connections.css";

async function turnOff(): Promise<void> {
  let ok: boolean;
  try {
    ok = await confirm("Store saved connections unencrypted? Cloud sync stops until encryption is back on.", "Turn off encryption", "Turn off");
  } catch {
    ok = false;
  }
  if (!ok) return;
  try {
    setState({ vault: await vaultRemoveEncryption() });
  } catch (error) {
    notify(errorText(error), "error");
  }
}

async function lock(): Promise<void> {
  // No error display of its own: what comes back replaces the vault.
  try {
    setState({ vault: await vaultLock() });
  } catch {
    // The vault-changed event, or the lack of one, tells the truth.
  }
}

/** Whether the saved connections are sealed with a passphrase, and the ways to change that. */
export function VaultCard() {
  const vault = useApp((s) => s.vault);
  if (!vault) return null;
  const store = platformTexts(desktopPlatform()).passwordStore;
  const openPassphrase = (change: boolean) => setState({ modal: { kind: "passphrase", change } });

  let actions;
  if (vault.state === "locked") actions = <span className="conn-text-muted">Locked. Unlock it in the Connections panel.</span>;
  else if (vault.encrypted)
    actions = (
      <>
        <button type="button" className="button" data-testid="vault-change" onClick={() => openPassphrase(true)}>
          <KeyRound size={14} aria-hidden="true" />
          Change passphrase
        </button>
        <button type="button" className="button" data-testid="vault-lock" onClick={() => void lock()}>
          <Lock size={14} aria-hidden="true" />
          Lock on {platformTexts(desktopPlatform()).thisDevice}
        </button>
        <button type="button" className="button danger" data-testid="vault-turn-off" onClick={() => void turnOff()}>
          Turn off
        </button>
      </>
    );
  else
    actions = (
      <button type="button" className="button primary" data-testid="vault-turn-on" onClick={() => openPassphrase(false)}>
        <ShieldCheck size={14} aria-hidden="true" />
        Turn on encryption
      </button>
    );

  return (
    <section className="vault-card" data-testid="vault-card">
      <div className="vault-card-heading">
        {vault.encrypted ? <ShieldCheck size={16} className="accent" aria-hidden="true" /> : <LockOpen size={16} aria-hidden="true" />}
        <span>Vault encryption</span>
      </div>
      <p className="conn-text-muted">
        {vault.encrypted
          ? `Your saved connections are encrypted with a passphrase only you know. This PC remembers the key in ${store}, so you unlock it once.`
          : `Saved connections are stored in a plain file. Turn on encryption to protect them, and to sync them with ${platformTexts(desktopPlatform()).otherDevices}.`}
      </p>
      <div className="vault-card-actions">{actions}</div>
    </section>
  );
}
