// The cloud account and sync state as the host reports it (command results and `cloud-changed`).

export type SyncStatus =
  | { kind: "signedOut" }
  | { kind: "idle" }
  | { kind: "syncing" }
  | { kind: "upToDate"; at: string }
  | { kind: "conflict"; remoteVersion: number; updatedBy: string }
  | { kind: "error"; message: string };

export type SignInProvider = "google" | "apple";

export interface CloudSnapshot {
  status: SyncStatus;
  signedIn: boolean;
  email: string | null;
  provider: string | null;
  lastError: string | null;
  googleAvailable: boolean;
  appleAvailable: boolean;
  deviceName: string;
}

/**
 * Whether this build can reach a sync service at all. A build without a service address reports
 * neither sign-in as available: there is nothing to sign in to.
 */
export function cloudConfigured(cloud: CloudSnapshot): boolean {
  return cloud.googleAvailable || cloud.appleAvailable;
}
