// The cloud account and sync state as the host reports it (command results and `cloud-changed`).

export type SyncStatus =
  | { kind: "signedOut" }
  | { kind: "idle" }
  | { kind: "syncing" }
  | { kind: "upToDate"; at: string }
  // passphraseDiffers: the cloud copy and this PC's are sealed with different passphrases.
  | { kind: "conflict"; remoteVersion: number; updatedBy: string; passphraseDiffers: boolean }
  | { kind: "error"; message: string };

export type SignInProvider = "google" | "apple";

export interface CloudSnapshot {
  status: SyncStatus;
  signedIn: boolean;
  email: string | null;
  provider: string | null;
  /** While signed out: why the last sign-in failed, or why the service ended the session. */
  lastError: string | null;
  googleAvailable: boolean;
  appleAvailable: boolean;
  deviceName: string;
  /**
   * A message the host has for the user once (a copy sealed with another passphrase took this
   * PC's place, an older cloud copy was replaced): it comes with one `cloud-changed` only.
   */
  notice: string | null;
}

/**
 * Whether this build can reach a sync service at all. A build without a service address reports
 * neither sign-in as available: there is nothing to sign in to.
 */
export function cloudConfigured(cloud: CloudSnapshot): boolean {
  return cloud.googleAvailable || cloud.appleAvailable;
}
