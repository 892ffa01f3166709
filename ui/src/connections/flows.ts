// What the panel's buttons and the editor do with the host, step by step.

import { confirm, connectionSecretSet, desktopPlatform, errorText, vaultDelete, vaultSave, vaultSnapshot } from "../bridge";
import { platformTexts } from "../core/platform";
import type { Connection } from "../core/types";
import { setState } from "../store/store";
import { notify } from "../store/toasts";
import { displayName } from "./display";
import { secretCalls, type SecretState } from "./editorRules";

/** Asks first; the host removes the saved secret with the connection. */
export async function deleteConnection(c: Connection): Promise<void> {
  const name = displayName(c);
  let ok: boolean;
  try {
    ok = await confirm(`Delete “${name}”? Its saved password on ${platformTexts(desktopPlatform()).thisDevice} goes too.`, "Delete connection", "Delete");
  } catch {
    ok = false;
  }
  if (!ok) return;
  try {
    await vaultDelete(c.id);
    notify(`Deleted ${name}`);
  } catch (error) {
    notify(errorText(error), "error");
  }
}

/**
 * Saves the connection, then stores or deletes its secret (only once the connection is saved),
 * then takes a fresh snapshot. `onSaved` hears the saved connection at once, so that a second
 * Save after a failed secret updates it instead of adding another. Throws the host's text.
 */
export async function saveConnection(
  connection: Connection,
  secret: SecretState,
  onSaved: (saved: Connection) => void,
): Promise<Connection> {
  const saved = await vaultSave(connection);
  onSaved(saved);
  for (const value of secretCalls(secret)) await connectionSecretSet(saved.id, value);
  setState({ vault: await vaultSnapshot() });
  return saved;
}
