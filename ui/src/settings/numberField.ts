// What a number field hands to the settings update. The normalisation clamps it afterwards, so
// an entry out of range snaps to the nearest bound.

/** The typed text as a number: an empty field is 0, text that is no number is NaN. */
export function typedNumber(text: string): number {
  return text.trim() === "" ? 0 : Number(text);
}
