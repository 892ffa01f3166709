import type { Connection } from "../core/types";

/** The five connections opened most recently, newest first; never-opened ones last. */
export function recentConnections(connections: readonly Connection[], limit = 5): Connection[] {
  const stamp = (c: Connection) => (typeof c.lastConnected === "string" ? c.lastConnected : "");
  return connections
    .map((c, index) => ({ c, index }))
    .sort((x, y) => {
      const a = stamp(x.c);
      const b = stamp(y.c);
      if (a === b) return x.index - y.index;
      if (a === "") return 1;
      if (b === "") return -1;
      return a < b ? 1 : -1;
    })
    .slice(0, limit)
    .map(({ c }) => c);
}

/** What a connection shows: its name, else its target. */
export function connectionLabel(c: Connection): string {
  const target = c.user ? `${c.user}@${c.host ?? ""}` : (c.host ?? "");
  return (c.name ?? "").trim() || target;
}
