// How much of an answer the view puts on screen in one frame. Drawing text costs the engine a
// few microseconds a character (layout, mostly), so a piece of a fast stream (tens of kilobytes)
// drawn at once would hold the page for a frame or ten, and key echo in the terminals with it.
// Instead the view shows the answer's blocks in order, a budget of characters per animation
// frame, and catches up over the next frames. The budget follows the frames: it halves after a
// long frame and grows again while frames are short.

import { BLOCKS_PER_CHUNK, type AnswerLayout } from "./answerParser";
import type { AnswerBlock } from "./answerText";

/** The smallest budget (characters); a frame shows one block at least, whatever its size. */
const MIN_BUDGET = 2048;
/** The first frame of an answer. */
export const START_BUDGET = 8192;
const MAX_BUDGET = 262144;
/** A frame longer than this (ms) had too much to do. */
const LONG_FRAME_MS = 24;

export function blockCount(layout: AnswerLayout): number {
  const { chunks } = layout;
  return chunks.length === 0 ? 0 : (chunks.length - 1) * BLOCKS_PER_CHUNK + chunks[chunks.length - 1].length;
}

const blockSize = (block: AnswerBlock) => (block.type === "code" ? block.code.length : block.text.length);

/** Blocks to show: the shown ones, then more while their text fits the budget (one at least). */
export function revealBlocks(layout: AnswerLayout, shown: number, budget: number): number {
  const total = blockCount(layout);
  let next = Math.min(shown, total);
  let spent = 0;
  while (next < total) {
    const size = blockSize(layout.chunks[Math.floor(next / BLOCKS_PER_CHUNK)][next % BLOCKS_PER_CHUNK]);
    if (spent > 0 && spent + size > budget) break;
    spent += size;
    next++;
  }
  return next;
}

/** The first blocks of a layout; the whole layout itself when all are shown. Full groups are shared. */
export function shownLayout(layout: AnswerLayout, shown: number): AnswerLayout {
  if (shown >= blockCount(layout)) return layout;
  const full = Math.floor(shown / BLOCKS_PER_CHUNK);
  const chunks = layout.chunks.slice(0, full);
  if (shown % BLOCKS_PER_CHUNK > 0) chunks.push(layout.chunks[full].slice(0, shown % BLOCKS_PER_CHUNK));
  return { chunks };
}

/** The next frame's budget after a frame of frameMs. */
export function nextBudget(budget: number, frameMs: number): number {
  if (frameMs > LONG_FRAME_MS) return Math.max(MIN_BUDGET, Math.floor(budget / 2));
  return Math.min(MAX_BUDGET, Math.ceil(budget * 1.25));
}
