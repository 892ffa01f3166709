// How a saved connection is named and drawn, wherever it shows.

import type { Connection } from "../core/types";

export const DEFAULT_PORT = 22;

/** "user@host", or the host alone without a user. */
export function connectionTarget(c: Pick<Connection, "host" | "user">): string {
  const host = c.host ?? "";
  return c.user ? `${c.user}@${host}` : host;
}

/** The trimmed name, or the target when the name is empty. */
export function displayName(c: Pick<Connection, "name" | "host" | "user">): string {
  const name = (c.name ?? "").trim();
  return name !== "" ? name : connectionTarget(c);
}

/** ":2222" for a port other than 22; empty otherwise. */
export function portSuffix(c: Pick<Connection, "port">): string {
  const port = c.port ?? DEFAULT_PORT;
  return port === DEFAULT_PORT ? "" : `:${port}`;
}

/**
 * Up to two letters from the display name: what precedes its first "@" is dropped, the rest is
 * split at white space, full stops, underscores and hyphens. "?" when nothing is left.
 */
export function initials(c: Pick<Connection, "name" | "host" | "user">): string {
  const name = displayName(c);
  const at = name.indexOf("@");
  const parts = name
    .slice(at + 1)
    .split(/[\s._-]+/u)
    .filter((p) => p !== "");
  if (parts.length === 0) return "?";
  return parts
    .slice(0, 2)
    .map((p) => [...p][0].toUpperCase())
    .join("");
}

const AVATAR_COLOURS = ["var(--warn)", "var(--accent)", "var(--link)", "var(--danger)"] as const;

/** A colour picked from the id, the same in every window and on every start. */
export function avatarColour(id: string): string {
  let h = 0;
  for (const ch of id) h = (Math.imul(h, 31) + ch.charCodeAt(0)) | 0;
  return AVATAR_COLOURS[Math.abs(h) % AVATAR_COLOURS.length];
}
