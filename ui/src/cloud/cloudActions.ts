// What the cloud controls do: each call's snapshot replaces the window's copy; failures become toasts.

import {
  cloudCancelSignIn,
  cloudDeleteAccount,
  cloudResolve,
  cloudSignIn,
  cloudSignOut,
  cloudSnapshot,
  cloudSyncNow,
  confirm,
  errorText,
  onCloudChanged,
} from "../bridge";
import { setState } from "../store/store";
import { notify } from "../store/toasts";
import type { CloudSnapshot, SignInProvider } from "./types";

/** Runs a cloud command and keeps what it answers; a failure shows the host's text. */
export async function runCloud(call: () => Promise<CloudSnapshot>): Promise<void> {
  try {
    setState({ cloud: await call() });
  } catch (error) {
    notify(errorText(error), "error");
  }
}

/**
 * Follows the host's cloud state: listens first, then asks, so an announcement that overtakes the
 * answer is not replaced by the older answer. Returns the unsubscribe function.
 */
export function followCloud(): { stop: () => void; loaded: Promise<void> } {
  let announced = false;
  const stop = onCloudChanged((cloud) => {
    announced = true;
    setState({ cloud });
  });
  const loaded = cloudSnapshot()
    .catch(() => null)
    .then((cloud) => {
      if (!announced) setState({ cloud });
    });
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
    setState({ cloud });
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
