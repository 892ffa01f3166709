// What the find bar asks of the search add-on: the options for the chosen toggles, and the step
// each key or button takes. Searches run from the prompt upwards, so the first match shown is the
// newest one and "next" goes further back in the output.
import type { ISearchOptions } from "@xterm/addon-search";

export interface FindToggles {
  caseSensitive: boolean;
  wholeWord: boolean;
  regex: boolean;
}

export const NO_TOGGLES: FindToggles = { caseSensitive: false, wholeWord: false, regex: false };

const DECORATIONS: ISearchOptions["decorations"] = {
  matchBackground: "#f9e2af55",
  matchOverviewRuler: "#f9e2af",
  activeMatchBackground: "#3ee6a8aa",
  activeMatchColorOverviewRuler: "#3ee6a8",
};

export function searchOptions(toggles: FindToggles): ISearchOptions {
  return { ...toggles, decorations: DECORATIONS };
}

/** A text the search can run: anything, or with regular expressions on, a valid pattern. */
export function validFindText(text: string, regex: boolean): boolean {
  if (!regex) return true;
  try {
    new RegExp(text);
    return true;
  } catch {
    return false;
  }
}

/**
 * The add-on call for a step. "fresh" (the text or a toggle changed) starts again from the
 * bottom; "next" (Enter) moves to the next older match; "previous" (Shift+Enter) to a newer one.
 */
export type FindStep = "fresh" | "next" | "previous";

export interface SearchTarget {
  findNext(term: string, options?: ISearchOptions): boolean;
  findPrevious(term: string, options?: ISearchOptions): boolean;
  clearDecorations(): void;
}

export function runFind(search: SearchTarget, clearSelection: () => void, text: string, toggles: FindToggles, step: FindStep): void {
  if (text === "" || !validFindText(text, toggles.regex)) {
    search.clearDecorations();
    return;
  }
  const options = searchOptions(toggles);
  if (step === "fresh") clearSelection();
  if (step === "previous") search.findNext(text, options);
  else search.findPrevious(text, options);
}
