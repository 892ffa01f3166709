// Emulators for the tests of code that reaches into them, each opened on a page element of its own.

import { afterEach, beforeEach } from "vitest";
import type { ITerminalInitOnlyOptions, ITerminalOptions, Terminal } from "@xterm/xterm";
import { emulator } from "../terminal/emulator";
import { stubMatchMedia } from "./pageStubs";

/** Makes emulators with these options, opened on the test's page element (call it in a describe
 * block); `prepare` runs before the emulator opens, to load add-ons. */
export function emulatorsPerTest(
  options: ITerminalOptions & ITerminalInitOnlyOptions,
): (prepare?: (term: Terminal) => void) => Terminal {
  // Made before each test (with the stubs an emulator needs) and removed after it.
  let host: HTMLElement;
  beforeEach(() => {
    stubMatchMedia();
    host = document.createElement("div");
    document.body.appendChild(host);
  });
  afterEach(() => host.remove());
  return (prepare) => {
    const term = new (emulator().Terminal)(options);
    prepare?.(term);
    term.open(host);
    return term;
  };
}

/** Resolves once the emulator has parsed `data`. */
export function written(term: Terminal, data: string): Promise<void> {
  return new Promise((resolve) => term.write(data, resolve));
}

interface LineInternals {
  isWrapped: boolean;
  _data: Uint32Array;
  _combined: Record<string, string>;
  _extendedAttrs: Record<string, { _ext: number; _urlId: number }>;
}

/** Everything each buffer line holds, from the scrollback's first line to the screen's last: its
 * cells, combined characters, extended attributes and wrap flag. */
export function bufferLines(term: Terminal): unknown[] {
  const lines = (term as unknown as { _core: { buffer: { lines: { length: number; get(i: number): LineInternals } } } })._core
    .buffer.lines;
  return Array.from({ length: lines.length }, (_, i) => {
    const line = lines.get(i);
    return {
      wrapped: line.isWrapped,
      data: Array.from(line._data),
      combined: { ...line._combined },
      extended: Object.entries(line._extendedAttrs).map(([at, attrs]) => [at, attrs._ext, attrs._urlId]),
    };
  });
}
