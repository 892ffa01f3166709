// Features this build does not have yet. Their shortcuts say so instead of acting, and the
// palette and menus leave their entries out, so no control silently does nothing (or quietly
// flips a saved setting).

const UNAVAILABLE_ACTIONS: Readonly<Record<string, string>> = {};

/** What a shortcut of a missing feature tells the user, or undefined when the action works. */
export function unavailableText(action: string): string | undefined {
  return UNAVAILABLE_ACTIONS[action];
}

export function isActionAvailable(action: string): boolean {
  return unavailableText(action) === undefined;
}
