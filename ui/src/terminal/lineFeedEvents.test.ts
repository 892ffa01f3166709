// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { Terminal } from "@xterm/xterm";
import { emulatorsPerTest, written } from "../testing/emulators";
import { emulator } from "./emulator";
import { skipUnheardLineFeeds } from "./lineFeedEvents";

const OUTPUT = Array.from({ length: 40 }, (_, i) => `line ${i}\r\n`).join("") + "wrapping ".repeat(5) + "a\vb\fc\n";

describe("line feeds nobody listens to", () => {
  const openBare = emulatorsPerTest({ cols: 20, rows: 5, scrollback: 10, allowProposedApi: true });
  // With the add-ons a session loads before it opens the terminal.
  const open = () =>
    openBare((term) => {
      const xterm = emulator();
      term.loadAddon(new xterm.FitAddon());
      term.loadAddon(new xterm.SearchAddon());
      term.loadAddon(new xterm.Unicode11Addon());
      term.loadAddon(new xterm.WebLinksAddon(() => {}));
    });

  const count = async (term: Terminal) => {
    let fed = 0;
    const listener = term.onLineFeed(() => fed++);
    await written(term, OUTPUT);
    listener.dispose();
    return fed;
  };

  it("still reach a listener that comes later, every one of them", async () => {
    const before = open();
    const expected = await count(before);
    before.dispose();
    expect(expected).toBeGreaterThan(40);

    const after = open();
    expect(skipUnheardLineFeeds(after)).toBe(true);
    await written(after, OUTPUT);
    expect(await count(after)).toBe(expected);
    await written(after, OUTPUT);
    expect(await count(after)).toBe(expected);
    after.dispose();
  });

  it("does nothing to an emulator without these internals, or when somebody listens already", () => {
    expect(skipUnheardLineFeeds({ _core: {} } as unknown as Terminal)).toBe(false);
    const heard = open();
    let fed = 0;
    heard.onLineFeed(() => fed++);
    expect(skipUnheardLineFeeds(heard)).toBe(false);
    expect(fed).toBe(0);
    heard.dispose();

    const term = open();
    const parsed = (term as unknown as { _core: { _inputHandler: { _onLineFeed: { fire: unknown } } } })._core
      ._inputHandler._onLineFeed;
    expect(skipUnheardLineFeeds(term)).toBe(true);
    const fire = parsed.fire;
    expect(skipUnheardLineFeeds(term)).toBe(true);
    expect(parsed.fire).toBe(fire);
    term.dispose();
  });
});
