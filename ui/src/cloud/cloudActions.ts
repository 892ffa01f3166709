// What the cloud controls do: each call's snapshot replaces the window's copy; failures become toasts.

import {
  cloudCancelSignIn,
  cloudDeleteAccount,
  cloudRefresh,
  cloudResolve,
  cloudSignIn,
  cloudSignOut,
  cloudSnapshot,
  cloudSyncNow,
  confirm,
  errorText,
  onCloudChanged,
} from "../bridge";
import { getState, setState } from "../store/store";
import { notify } from "../store/toasts";
import type { CloudSnapshot, SignInProvider } from "./types";

// The host's one-time message this window last showed. The host sends each once, but a later
// snapshot may still carry it; only a snapshot without one lets the same text show again.
let shownNotice: string | null = null;

/** Keeps a snapshot the host sent or answered, showing its one-time message if it is new here. */
function keepCloud(cloud: CloudSnapshot | null): void {
  setState({ cloud });
  const notice = cloud?.notice || null;
  if (notice !== null && notice !== shownNotice) notify(notice);
  shownNotice = notice;
}

/** Runs a cloud command and keeps what it answers; a failure shows the host's text. */
export async function runCloud(call: () => Promise<CloudSnapshot>): Promise<void> {
  try {
    keepCloud(await call());
  } catch (error) {
    notify(errorText(error), "error");
  }
}

/** Asks the host to look at the cloud copy, when signed in; a failure says nothing. */
async function refreshCloud(): Promise<void> {
  if (getState().cloud?.signedIn !== true) return;
  try {
    keepCloud(await cloudRefresh());
  } catch {
    // The next look, or the host's own, reports a lasting problem in the state.
  }
}

/**
 * Follows the host's cloud state: listens first, then asks, so an announcement that overtakes the
 * answer is not replaced by the older answer. While signed in, the window coming back to the front
 * asks for a look at the cloud copy. Returns the unsubscribe function.
 */
export function followCloud(): { stop: () => void; loaded: Promise<void> } {
  let announced = false;
  const stopChanges = onCloudChanged((cloud) => {
    announced = true;
    keepCloud(cloud);
  });
  const onFocus = () => void refreshCloud();
  window.addEventListener("focus", onFocus);
  const loaded = cloudSnapshot()
    .catch(() => null)
    .then((cloud) => {
      if (!announced) keepCloud(cloud);
    });
  const stop = () => {
    stopChanges();
    window.removeEventListener("focus", onFocus);
  };
  return { stop, loaded };
}

/** "Signed in" and, when the account has one, " as " and its e-mail. */
export function signedInText(cloud: CloudSnapshot): string {
  return cloud.email !== null ? `Signed in as ${cloud.email}` : "Signed in";
}

/**
 * Signs in through the system browser. The promise settles when the sign-in has ended (signed in,
 * failed or cancelled); only one that ends signed in says so in a toast.
 */
export async function signIn(provider: SignInProvider): Promise<void> {
  try {
    const cloud = await cloudSignIn(provider);
    keepCloud(cloud);
    if (cloud.signedIn) notify(signedInText(cloud), "success");
  } catch (error) {
    notify(errorText(error), "error");
  }
}

/** Stops waiting for the browser; the sign-in's own answer reports the outcome. */
export function cancelSignIn(): void {
  cloudCancelSignIn().catch(() => {});
}

export const syncNow = () => runCloud(cloudSyncNow);
export const resolveConflict = (keep: "cloud" | "local") => runCloud(() => cloudResolve(keep));
export const signOut = () => runCloud(cloudSignOut);

export const DELETE_ACCOUNT_QUESTION = "Delete your Orvane cloud account and the vault stored in it? Connections on your devices stay.";

/** Deletes the cloud account after the user says so; a refusal sends nothing. */
export async function deleteAccount(): Promise<void> {
  let ok: boolean;
  try {
    ok = await confirm(DELETE_ACCOUNT_QUESTION, "Delete account", "Delete");
  } catch {
    ok = false;
  }
  if (ok) await runCloud(cloudDeleteAccount);
}
