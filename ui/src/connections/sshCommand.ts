// The command line a user could type to reach a connection from any shell.

import type { Connection } from "../core/types";
import { DEFAULT_PORT } from "./display";

/** "ssh -p 2222 root@h": the port only when not 22, the user only when set. */
export function sshCommandText(c: Pick<Connection, "host" | "user" | "port">): string {
  const port = c.port ?? DEFAULT_PORT;
  const portPart = port !== DEFAULT_PORT ? `-p ${port} ` : "";
  const userPart = c.user ? `${c.user}@` : "";
  return `ssh ${portPart}${userPart}${c.host ?? ""}`;
}
