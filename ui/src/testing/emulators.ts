// Emulators for the tests of code that reaches into them, each opened on a page element of its own.

import type { ITerminalInitOnlyOptions, ITerminalOptions, Terminal } from "@xterm/xterm";
import { emulator } from "../terminal/emulator";
import { emulatorHostPerTest } from "./pageStubs";

/** Makes emulators with these options, opened on the test's page element (call it in a describe
 * block); `prepare` runs before the emulator opens, to load add-ons. */
export function emulatorsPerTest(
  options: ITerminalOptions & ITerminalInitOnlyOptions,
): (prepare?: (term: Terminal) => void) => Terminal {
  const host = emulatorHostPerTest();
  return (prepare) => {
    const term = new (emulator().Terminal)(options);
    prepare?.(term);
    term.open(host());
    return term;
  };
}

/** Resolves once the emulator has parsed `data`. */
export function written(term: Terminal, data: string): Promise<void> {
  return new Promise((resolve) => term.write(data, resolve));
}
