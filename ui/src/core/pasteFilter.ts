// Text pasted into a terminal must not be able to act as terminal input of
// its own: an embedded "ESC [201~" would end bracketed paste early and let the
// rest of the clipboard run as typed commands. Escape and the other C0
// controls are therefore removed; tab, line feed and carriage return stay.
// The C1 controls (U+0080 to U+009F) go too: U+009B is a one-character CSI,
// U+009D an OSC and U+009C a string terminator to programs that read them.

// eslint-disable-next-line no-control-regex
const UNSAFE = /[\x00-\x08\x0b\x0c\x0e-\x1f\x80-\x9f]/g;

export function sanitizePaste(text: string): string {
  return text.replace(UNSAFE, "");
}
