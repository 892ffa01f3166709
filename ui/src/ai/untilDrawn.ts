// For tests: an answer draws a long piece over a few animation frames.

import { act } from "react";

/** Waits frames (inside act) until one of them changes nothing under the element. */
export async function untilDrawn(element: Element): Promise<void> {
  for (let frames = 0; frames < 1000; frames++) {
    const before = element.innerHTML;
    await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
    if (element.innerHTML === before) return;
  }
  throw new Error("the answer was still being drawn after 1000 frames");
}
