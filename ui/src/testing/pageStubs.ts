// Page facilities jsdom lacks, and the React root component tests render into.

import { act } from "react";
import { createRoot, type Root } from "react-dom/client";

/** A `matchMedia` whose queries never match and whose listeners never fire (a light system scheme). */
export function stubMatchMedia(): void {
  window.matchMedia = ((media: string) => ({
    matches: false,
    media,
    onchange: null,
    addEventListener() {},
    removeEventListener() {},
    addListener() {},
    removeListener() {},
    dispatchEvent: () => false,
  }));
}

/** `scrollIntoView` as a no-op: jsdom lays nothing out. */
export function stubScrollIntoView(): void {
  Element.prototype.scrollIntoView = function () {};
}

/** Tells React that updates are wrapped in `act()`. */
export function enableActEnvironment(): void {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
}

export interface PageRoot {
  /** The element the tree renders into, attached to the document's body. */
  readonly host: HTMLDivElement;
  readonly root: Root;
  /** Unmounts the tree and takes the element out of the document. */
  unmount(): Promise<void>;
}

/** A React root on a fresh element in the document, with `act()` enabled; render through `root`. */
export function renderRoot(): PageRoot {
  enableActEnvironment();
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  return {
    host,
    root,
    async unmount() {
      await act(async () => root.unmount());
      host.remove();
    },
  };
}
