// Colour arithmetic on "#rrggbb" texts.

function channel(colour: string, index: number): number {
  const value = parseInt(colour.slice(1 + index * 2, 3 + index * 2), 16);
  return Number.isFinite(value) ? value : 0;
}

function hex2(value: number): string {
  const clamped = Math.min(255, Math.max(0, Math.round(value)));
  return clamped.toString(16).padStart(2, "0");
}

/** The colour with an alpha byte appended; unchanged when alpha is 1 or more. */
export function withAlpha(colour: string, alpha: number): string {
  if (alpha >= 1) return colour;
  return colour + hex2(alpha * 255);
}

/** Linear blend of two "#rrggbb" colours, t = 0 gives a, t = 1 gives b. */
export function mixColors(a: string, b: string, t: number): string {
  let out = "#";
  for (let i = 0; i < 3; i++) {
    const from = channel(a, i);
    const to = channel(b, i);
    out += hex2(from + (to - from) * t);
  }
  return out;
}

/** Relative luminance of a "#rrggbb" colour (0 black … 1 white). */
export function relativeLuminance(colour: string): number {
  const linear = (index: number): number => {
    const c = channel(colour, index) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(0) + 0.7152 * linear(1) + 0.0722 * linear(2);
}

/** Backgrounds darker than this count as dark schemes. */
export const DARK_LUMINANCE_LIMIT = 0.35;
