// Types for the build-time generator, for the tests that import it.
export const SCHEMES_FILE: string;
export const FALLBACK_ROWS: ReadonlyArray<readonly [string, string]>;
export function parseSchemes(text: string): { rows: Array<[string, string]>; problems: string[] };
export function renderTable(rows: ReadonlyArray<readonly [string, string]>, source: "schemes" | "fallback"): string;
export interface FontFace {
  family: string;
  weight: number | string;
  file: string;
  format: string;
  unicodeRange?: string;
  from: string[];
}
export const FONT_FACES: readonly FontFace[];
export function renderFontFace(face: FontFace): string;
interface Log {
  log(message: string): void;
  warn(message: string): void;
}
interface Files {
  readText(path: string): string | null;
  writeText(path: string, content: string): void;
}
export function generateTable(options?: { schemesFile?: string; into?: string; log?: Log; files?: Files }): {
  rows: ReadonlyArray<readonly [string, string]>;
  source: "schemes" | "fallback";
};
export function generateFonts(options?: { into?: string; log?: Log }): number;
export function main(): void;
