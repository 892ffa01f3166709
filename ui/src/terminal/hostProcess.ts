// The process client's way to the host: the bridge's terminal and connection commands.

import { connectionLaunch, ptyFolder, ptyKill, ptyResize, ptyWrite, spawnPty } from "../bridge";
import type { ProcessHost } from "../core/processClient";

export const bridgeProcessHost: ProcessHost = {
  launchConnection: connectionLaunch,
  spawn: spawnPty,
  write: ptyWrite,
  resize: ptyResize,
  kill: ptyKill,
  folder: ptyFolder,
};
