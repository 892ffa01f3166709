// Every line feed fires the parser's line-feed event, which the terminal forwards as its own public
// event. Nothing listens to that one unless a screen reader mode or an add-on asks for it, yet a
// flood pays for both dispatches on every line. While nobody listens, the forward is skipped.
//
// This reaches into the emulator's internals; with another emulator version it does nothing and
// the emulator's own behaviour stays.

import type { Terminal } from "@xterm/xterm";

interface Emitter {
  fire: (this: Emitter, value: unknown) => void;
  hasListeners?: () => boolean;
  _size?: number;
}

interface Internals {
  _onLineFeed?: Emitter;
  onLineFeed?: (listener: () => void) => { dispose(): void };
  _inputHandler?: { _onLineFeed?: Emitter };
}

const trimmed = new WeakSet<object>();

/** Fires line feeds only when somebody listens to the terminal's line-feed event; false when it
 * can't. */
export function skipUnheardLineFeeds(term: Terminal): boolean {
  const core = (term as unknown as { _core?: Internals })._core;
  const parsed = core?._inputHandler?._onLineFeed;
  const forwarded = core?._onLineFeed;
  if (!core || !parsed || !forwarded || typeof core.onLineFeed !== "function") return false;
  if (trimmed.has(parsed)) return true;
  const fire = parsed.fire;
  if (typeof fire !== "function" || typeof forwarded.hasListeners !== "function") return false;
  // The parser's event must have one listener, the forward, and nothing else may hear it yet: a
  // line feed fired here reaches only this probe.
  if (parsed._size !== 1 || forwarded.hasListeners()) return false;
  let heard = false;
  const probe = core.onLineFeed(() => (heard = true));
  fire.call(parsed, undefined);
  probe.dispose();
  if (!heard || forwarded.hasListeners()) return false;

  parsed.fire = function (this: Emitter, value: unknown) {
    if (this._size === 1 && !forwarded.hasListeners!()) return;
    fire.call(this, value);
  };
  trimmed.add(parsed);
  return true;
}
