// The panel's list: every connection by display name, narrowed by the search text.

import type { Connection } from "../core/types";
import { displayName } from "./display";

function matches(c: Connection, q: string): boolean {
  const fields = [c.name ?? "", c.host ?? "", c.user ?? "", ...(c.tags ?? [])];
  return fields.some((f) => f.toLowerCase().includes(q));
}

/** Sorted by display name (locale-aware); only those whose name, host, user or a tag hold the text. */
export function filterConnections(connections: readonly Connection[], search: string): Connection[] {
  const q = search.trim().toLowerCase();
  const sorted = [...connections].sort((a, b) => displayName(a).localeCompare(displayName(b)));
  return q === "" ? sorted : sorted.filter((c) => matches(c, q));
}

/** What Enter opens: the selected connection when it is listed, else the first listed one. */
export function connectionForEnter(listed: readonly Connection[], selected: string | null): Connection | undefined {
  return listed.find((c) => c.id === selected) ?? listed[0];
}

/** The selection after Up (-1) or Down (+1): stays within the list; from none, Down takes the first. */
export function moveSelection(listed: readonly Connection[], selected: string | null, step: 1 | -1): string | null {
  if (listed.length === 0) return selected;
  const index = listed.findIndex((c) => c.id === selected);
  if (index < 0) return (step === 1 ? listed[0] : listed[listed.length - 1]).id;
  return listed[Math.min(listed.length - 1, Math.max(0, index + step))].id;
}
