// Subscriptions and the things that own them. Every subscription hands back a Disposable; an
// owner keeps what it must release in one DisposableStore and empties it when it goes.

export interface Disposable {
  dispose(): void;
}

/** Subscribes a listener; dispose() of the result unsubscribes it. */
export type Event<T> = (listener: (value: T) => void) => Disposable;

/** Disposables released together, in the reverse order they were added. */
export class DisposableStore implements Disposable {
  private items: Disposable[] = [];
  private disposed = false;

  /** Keeps `item` until dispose(); after it, `item` is disposed at once. */
  add<T extends Disposable>(item: T): T {
    if (this.disposed) item.dispose();
    else this.items.push(item);
    return item;
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    const items = this.items.reverse();
    this.items = [];
    for (const item of items) item.dispose();
  }
}

/** One kind of news and its listeners. dispose() drops every listener and ends further news. */
export class Emitter<T> implements Disposable {
  private listeners = new Set<(value: T) => void>();
  private disposed = false;

  readonly event: Event<T> = (listener) => {
    if (this.disposed) return { dispose() {} };
    // A wrapper per subscription: the same function subscribed twice is told twice, and each
    // subscription goes on its own.
    const entry = (value: T) => listener(value);
    this.listeners.add(entry);
    return { dispose: () => void this.listeners.delete(entry) };
  };

  /** Tells every listener in the order they subscribed; a failing listener does not stop the rest. */
  fire(value: T): void {
    for (const listener of [...this.listeners]) {
      if (!this.listeners.has(listener)) continue; // unsubscribed by an earlier listener
      try {
        listener(value);
      } catch (error) {
        // Reported as an unhandled rejection, where the page's console shows it.
        // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- passes on whatever the listener threw
        void Promise.reject(error);
      }
    }
  }

  dispose(): void {
    this.disposed = true;
    this.listeners.clear();
  }
}
