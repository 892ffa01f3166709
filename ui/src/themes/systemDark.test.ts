import { describe, expect, it } from "vitest";
import { DARK_SCHEME_QUERY, readSystemDark, watchSystemDark } from "./systemDark";

function fakeMedia(initial: boolean) {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const list = {
    matches: initial,
    addEventListener: (_: string, l: (event: MediaQueryListEvent) => void) => listeners.add(l),
    removeEventListener: (_: string, l: (event: MediaQueryListEvent) => void) => listeners.delete(l),
  } as unknown as MediaQueryList;
  const queries: string[] = [];
  const matchMedia = (query: string) => {
    queries.push(query);
    return list;
  };
  const flip = (matches: boolean) => {
    (list as { matches: boolean }).matches = matches;
    for (const l of listeners) l({ matches } as MediaQueryListEvent);
  };
  return { matchMedia, flip, queries, listeners };
}

describe("system dark mode", () => {
  it("reads the preference and follows its changes until stopped", () => {
    const media = fakeMedia(true);
    expect(readSystemDark(media.matchMedia)).toBe(true);
    expect(media.queries).toEqual([DARK_SCHEME_QUERY]);
    const seen: boolean[] = [];
    const stop = watchSystemDark((dark) => seen.push(dark), media.matchMedia);
    media.flip(false);
    media.flip(true);
    stop();
    media.flip(false);
    expect(seen).toEqual([false, true]);
    expect(media.listeners.size).toBe(0);
  });

  it("counts as light where the preference cannot be asked", () => {
    expect(readSystemDark(null)).toBe(false);
    expect(() => watchSystemDark(() => {}, null)()).not.toThrow();
  });
});
