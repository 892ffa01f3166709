// Two allocations the emulator makes on every line of a flood, where nothing needs a new object:
//
// - A line that scrolls into a full scrollback takes over the oldest line and copies a blank one
//   into it, making two new (empty) maps for the line's combined characters and extended
//   attributes, even when both lines' maps are empty.
// - An attribute reset (SGR 0, at the end of every coloured word in `ls --color` or a build log)
//   copies the current extended attributes before clearing their underline, even when there is
//   no underline to clear.
//
// On a long coloured flood these objects are most of what the page allocates: each is garbage a
// moment later, and the heap keeps taking fresh memory from the system for them. Both are skipped
// here when the copy would change nothing; every other case runs the emulator's own code.
//
// This reaches into the emulator's internals; with another emulator version it does nothing and
// the emulator's own behaviour stays.

import type { Terminal } from "@xterm/xterm";

interface BufferLine {
  length: number;
  isWrapped: boolean;
  _data: Uint32Array;
  _combined: object;
  _extendedAttrs: object;
  copyFrom: (this: BufferLine, line: BufferLine) => void;
}

interface ExtendedAttrs {
  _ext?: number;
}

interface AttributeData {
  fg: number;
  bg: number;
  extended: ExtendedAttrs;
  updateExtended(): void;
}

interface InputHandler {
  _processSGR0?: (attr: AttributeData) => void;
}

interface Internals {
  _inputHandler?: InputHandler;
  _bufferService?: { buffer?: { lines?: { length: number; get(index: number): unknown } } };
}

function internalsOf(term: Terminal): Internals | undefined {
  return (term as unknown as { _core?: Internals })._core;
}

/** Whether an object has no enumerable keys. */
export function isEmpty(map: object): boolean {
  for (const _key in map) return false;
  return true;
}

const patched = new WeakSet<object>();

function isBufferLine(line: unknown): line is BufferLine {
  if (typeof line !== "object" || line === null) return false;
  const candidate = line as Partial<BufferLine>;
  return (
    candidate._data instanceof Uint32Array &&
    typeof candidate._combined === "object" &&
    typeof candidate._extendedAttrs === "object" &&
    typeof candidate.copyFrom === "function"
  );
}

/** Copies a line without new maps when both lines' maps are empty; false when it can't. */
export function reuseEmptyLineMaps(term: Terminal): boolean {
  const lines = internalsOf(term)?._bufferService?.buffer?.lines;
  const line = lines && lines.length > 0 ? lines.get(0) : undefined;
  if (!isBufferLine(line)) return false;
  const proto = Object.getPrototypeOf(line) as BufferLine;
  if (patched.has(proto)) return true;
  const copyFrom = proto.copyFrom;
  proto.copyFrom = function (this: BufferLine, source: BufferLine) {
    if (!isEmpty(this._combined) || !isEmpty(this._extendedAttrs) || !isEmpty(source._combined) || !isEmpty(source._extendedAttrs)) {
      copyFrom.call(this, source);
      return;
    }
    if (this.length !== source.length) this._data = new Uint32Array(source._data);
    else this._data.set(source._data);
    this.length = source.length;
    this.isWrapped = source.isWrapped;
  };
  patched.add(proto);
  return true;
}

// The bits of the extended attributes an attribute reset clears: the underline's style and colour.
const RESET_CLEARS = 0x1fffffff;

/** Resets attributes without copying extended attributes that have nothing to clear; false when
 * it can't. */
export function skipNeedlessResetCopies(term: Terminal): boolean {
  const handler = internalsOf(term)?._inputHandler;
  const reset = handler?._processSGR0;
  if (!handler || typeof reset !== "function") return false;
  const proto = Object.getPrototypeOf(handler) as InputHandler;
  if (patched.has(proto)) return true;
  if (proto._processSGR0 !== reset) return false;
  // The emulator's default colours, as its own reset leaves them.
  const probe = {
    fg: NaN,
    bg: NaN,
    extended: {
      clone() {
        return this;
      },
    },
    updateExtended() {},
  } as unknown as AttributeData;
  try {
    reset.call(handler, probe);
  } catch {
    return false;
  }
  const { fg, bg } = probe;
  if (!Number.isInteger(fg) || !Number.isInteger(bg)) return false;
  proto._processSGR0 = function (this: InputHandler, attr: AttributeData) {
    const ext = attr.extended._ext;
    if (typeof ext !== "number" || (ext & RESET_CLEARS) !== 0) {
      reset.call(this, attr);
      return;
    }
    attr.fg = fg;
    attr.bg = bg;
    attr.updateExtended();
  };
  patched.add(proto);
  return true;
}

/** Both of the above, once the terminal is open. */
export function trimParserAllocations(term: Terminal): void {
  reuseEmptyLineMaps(term);
  skipNeedlessResetCopies(term);
}
