// The connection editor's rules: the form's fields, what makes it valid, what Save sends, and
// which keyring calls follow.

import type { AuthKind, Connection } from "../core/types";
import { connectionTarget } from "./display";

/** The form as the user edits it; the port as typed. */
export interface EditorFields {
  name: string;
  user: string;
  host: string;
  port: string;
  auth: AuthKind;
  identityFile: string;
  tags: string;
  extraArguments: string;
}

export function newConnection(): Connection {
  return { id: "", name: "", host: "", port: 22, user: "", auth: "automatic", identityFile: "", tags: [], extraArguments: "" };
}

export function fieldsOf(c: Connection): EditorFields {
  return {
    name: c.name ?? "",
    user: c.user ?? "",
    host: c.host ?? "",
    port: String(c.port ?? 22),
    auth: c.auth ?? "automatic",
    identityFile: c.identityFile ?? "",
    tags: (c.tags ?? []).join(", "),
    extraArguments: c.extraArguments ?? "",
  };
}

/** The port typed, as a number: an empty or non-numeric entry reads 0. */
export function portValue(text: string): number {
  const t = text.trim();
  return /^\d+$/.test(t) ? Number(t) : 0;
}

/** Tags from the field: split at commas, each trimmed, empty ones dropped. */
export function splitTags(text: string): string[] {
  return text
    .split(",")
    .map((t) => t.trim())
    .filter((t) => t !== "");
}

export const HOST_NEEDED = "Enter the host to connect to.";
export const PORT_RANGE = "The port is a number from 1 to 65535.";
export const HOST_DASH = "The host can't start with “-”: ssh would read it as an option.";
export const USER_DASH = "The user can't start with “-”: ssh would read it as an option.";

/** What stops the form from being saved, first problem first; null when it can be saved. */
export function validationMessage(f: EditorFields): string | null {
  const host = f.host.trim();
  if (host === "") return HOST_NEEDED;
  if (host.startsWith("-")) return HOST_DASH;
  if (f.user.trim().startsWith("-")) return USER_DASH;
  const port = portValue(f.port);
  if (port < 1 || port > 65535) return PORT_RANGE;
  return null;
}

/** The connection Save sends: the edited one with its other keys kept, tags split. */
export function connectionToSave(original: Connection, f: EditorFields): Connection {
  return {
    ...original,
    name: f.name,
    user: f.user,
    host: f.host,
    port: portValue(f.port),
    auth: f.auth,
    identityFile: f.identityFile,
    tags: splitTags(f.tags),
    extraArguments: f.extraArguments,
  };
}

/** The Name field's placeholder: the target once there is a host. */
export function namePlaceholder(f: Pick<EditorFields, "host" | "user">): string {
  return f.host.trim() !== "" ? connectionTarget({ host: f.host, user: f.user }) : "Production web";
}

export interface SecretState {
  auth: AuthKind;
  secret: string;
  saved: boolean;
  forget: boolean;
}

/** The keyring calls after a save, in order: a string stores it, null deletes the saved one. */
export function secretCalls(s: SecretState): Array<string | null> {
  const calls: Array<string | null> = [];
  if (s.auth !== "automatic" && s.secret !== "") calls.push(s.secret);
  if (s.forget || s.auth === "automatic") calls.push(null);
  return calls;
}

/** The password field's placeholder. */
export function secretPlaceholder(s: Pick<SecretState, "auth" | "saved" | "forget">, thisDevice: string): string {
  if (s.saved && !s.forget) return `Saved on ${thisDevice} (type to replace)`;
  return s.auth === "password" ? "Optional" : "If the key has one";
}

export interface SignInChoice {
  value: AuthKind;
  label: string;
  hint: string;
}

/** The three sign-in choices in order, naming this platform's password store. */
export function signInChoices(passwordStore: string): SignInChoice[] {
  return [
    { value: "automatic", label: "Automatic", hint: "ssh decides: agent, keys in ~/.ssh, ~/.ssh/config, or it asks." },
    { value: "password", label: "Password", hint: `Saved in ${passwordStore} and typed for you.` },
    { value: "identityFile", label: "SSH key", hint: "A private key file; its passphrase can be saved too." },
  ];
}
