// Following the operating system's light/dark preference.

export const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

type MatchMedia = (query: string) => MediaQueryList;

function defaultMatchMedia(): MatchMedia | null {
  return typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia.bind(window)
    : null;
}

/** Whether the system currently prefers a dark colour scheme (false when it cannot be asked). */
export function readSystemDark(matchMedia: MatchMedia | null = defaultMatchMedia()): boolean {
  return matchMedia ? matchMedia(DARK_SCHEME_QUERY).matches : false;
}

/** Calls `onChange` with the new preference on every change; returns the function that stops it. */
export function watchSystemDark(
  onChange: (dark: boolean) => void,
  matchMedia: MatchMedia | null = defaultMatchMedia(),
): () => void {
  if (!matchMedia) return () => {};
  const query = matchMedia(DARK_SCHEME_QUERY);
  const listener = (event: MediaQueryListEvent) => onChange(event.matches);
  query.addEventListener("change", listener);
  return () => query.removeEventListener("change", listener);
}
