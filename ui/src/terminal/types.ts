import type { ShellProfile } from "../core/types";

/** What a terminal runs. */
export type SessionSource =
  | { kind: "profile"; profile: ShellProfile }
  | { kind: "ssh"; connectionId: string; name: string; target: string };

/** Emulator options as the appearance layer hands them over. */
export type EmulatorOptionBag = Record<string, unknown>;

/** Everything a session is created with besides its source. */
export interface SessionEnv {
  options: EmulatorOptionBag;
  windowsBuild: number;
  keepAlive: boolean;
  isAppShortcut: (event: KeyboardEvent) => boolean;
  rightClick: string;
  copyOnSelect: boolean;
}

export type SessionEnvChanges = Partial<Omit<SessionEnv, "options" | "windowsBuild">>;
