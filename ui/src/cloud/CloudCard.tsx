import { Cloud, CloudOff, LoaderCircle, LogOut, RefreshCw } from "lucide-react";
import { useState } from "react";
import { desktopPlatform } from "../bridge";
import { platformTexts } from "../core/platform";
import { useApp } from "../store/store";
import { AppleMark, GoogleMark } from "./BrandMarks";
import { cancelSignIn, deleteAccount, signIn, signOut, syncNow } from "./cloudActions";
import { ConflictNotice } from "./ConflictNotice";
import { SyncDot } from "./SyncDot";
import { labelRefreshMs, providerName, syncLabel } from "./syncLabel";
import { cloudConfigured, type CloudSnapshot, type SignInProvider } from "./types";
import { useNow } from "./useNow";
import "./cloud.css";

export const SIGNED_OUT_TEXT =
  `Sign in with the same account you use on ${platformTexts(desktopPlatform()).otherDevices} and your connections follow you. Only the encrypted vault is uploaded: the server never sees your passphrase or your servers. Passwords stay on each device.`;
export const NOT_SET_UP_TEXT = "Cloud sync isn't set up in this build: it names no sync service to sign in to.";
export const PLAIN_VAULT_WARNING = "Turn on vault encryption to sync. Orvane only ever uploads an encrypted vault.";

function Heading({ signedIn }: { signedIn: boolean }) {
  return (
    <div className="cloud-card-heading">
      <Cloud size={16} className={signedIn ? "accent" : undefined} aria-hidden="true" />
      <span>Cloud sync</span>
    </div>
  );
}

function SignedOut({ cloud }: { cloud: CloudSnapshot }) {
  // The sign-in this card started and has not seen end; other windows only see its outcome.
  const [pending, setPending] = useState<SignInProvider | null>(null);
  const start = (provider: SignInProvider) => {
    setPending(provider);
    void signIn(provider).finally(() => setPending(null));
  };

  if (!cloudConfigured(cloud)) {
    return (
      <p className="conn-text-muted" data-testid="cloud-not-set-up">
        {NOT_SET_UP_TEXT}
      </p>
    );
  }
  return (
    <>
      <p className="conn-text-muted">{SIGNED_OUT_TEXT}</p>
      {pending !== null ? (
        <div className="cloud-row" data-testid="cloud-signing-in">
          <LoaderCircle size={14} className="spin" aria-hidden="true" />
          <span>Finish signing in in your browser…</span>
          <button type="button" className="button small" data-testid="cloud-cancel-sign-in" onClick={cancelSignIn}>
            Cancel
          </button>
        </div>
      ) : (
        <div className="cloud-row wrap">
          <button
            type="button"
            className="button"
            data-testid="cloud-sign-in-google"
            disabled={!cloud.googleAvailable}
            title={cloud.googleAvailable ? undefined : "Google sign-in isn't set up in this build."}
            onClick={() => start("google")}
          >
            <GoogleMark />
            Sign in with Google
          </button>
          <button
            type="button"
            className="button"
            data-testid="cloud-sign-in-apple"
            disabled={!cloud.appleAvailable}
            title={cloud.appleAvailable ? undefined : "Apple sign-in isn't set up in this build."}
            onClick={() => start("apple")}
          >
            <AppleMark />
            Sign in with Apple
          </button>
        </div>
      )}
      {cloud.lastError !== null && (
        <div className="notice error flush" role="alert" data-testid="cloud-last-error">
          {cloud.lastError}
        </div>
      )}
    </>
  );
}

function SignedIn({ cloud }: { cloud: CloudSnapshot }) {
  const plainVault = useApp((s) => s.vault !== null && !s.vault.encrypted);
  const label = syncLabel(cloud, useNow((now) => labelRefreshMs(cloud, now)));
  const syncing = cloud.status.kind === "syncing";
  const problem = cloud.status.kind === "error" ? `: ${cloud.status.message}` : "";
  return (
    <>
      <div className="cloud-row">
        <SyncDot tone={label.tone} />
        <div className="cloud-account">
          <div data-testid="cloud-account">
            {cloud.email ?? "Signed in"} <span className="faint">via {providerName(cloud.provider)}</span>
          </div>
          <div className="faint cloud-state" data-testid="cloud-state">
            {`${label.text}${problem} · ${platformTexts(desktopPlatform()).thisDevice} is “${cloud.deviceName}”`}
          </div>
        </div>
        <button type="button" className="button small" data-testid="cloud-sync-now" disabled={syncing} onClick={() => void syncNow()}>
          <RefreshCw size={13} className={syncing ? "spin" : undefined} aria-hidden="true" />
          Sync now
        </button>
      </div>
      {plainVault && (
        <div className="notice warning flush" data-testid="cloud-plain-vault">
          {PLAIN_VAULT_WARNING}
        </div>
      )}
      <ConflictNotice />
      <div className="cloud-row wrap">
        <button type="button" className="button small" data-testid="cloud-sign-out" onClick={() => void signOut()}>
          <LogOut size={13} aria-hidden="true" />
          Sign out
        </button>
        <button type="button" className="button small danger" data-testid="cloud-delete-account" onClick={() => void deleteAccount()}>
          <CloudOff size={13} aria-hidden="true" />
          Delete cloud account
        </button>
      </div>
    </>
  );
}

/** Signing in and out of cloud sync, and how the sync stands; nothing until the host has said. */
export function CloudCard() {
  const cloud = useApp((s) => s.cloud);
  if (!cloud) return null;
  return (
    <section className="cloud-card" data-testid="cloud-card" data-signed-in={cloud.signedIn}>
      <Heading signedIn={cloud.signedIn} />
      {cloud.signedIn ? <SignedIn cloud={cloud} /> : <SignedOut cloud={cloud} />}
    </section>
  );
}
