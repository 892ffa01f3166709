// In-page event hub used by the preview backend (events never leave the page there).

type Handler = (payload: unknown) => void;

const handlers = new Map<string, Set<Handler>>();

export function listenLocal(event: string, handler: Handler): () => void {
  let set = handlers.get(event);
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  set.add(handler);
  return () => {
    set.delete(handler);
  };
}

export function emitLocal(event: string, payload: unknown): void {
  for (const handler of [...(handlers.get(event) ?? [])]) {
    try {
      handler(payload);
    } catch {
      // a failing receiver never affects the emitter
    }
  }
}
