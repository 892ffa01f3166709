import { describe, expect, it } from "vitest";
import { BLOCKS_PER_CHUNK, parseAnswer } from "./answerParser";
import { blockCount, nextBudget, revealBlocks, shownLayout } from "./answerReveal";

// Paragraphs of 10, 20, 30, 40 and 50 characters.
const layout = parseAnswer([10, 20, 30, 40, 50].map((n) => "x".repeat(n)).join("\n\n"));

describe("blocks shown in a frame", () => {
  it.each([
    ["none shown, a budget for the first three", 0, 60, 3],
    ["none shown, a budget smaller than the first block still shows it", 0, 5, 1],
    ["two shown, the next two fit", 2, 70, 4],
    ["a budget for everything", 0, 10000, 5],
    ["all shown already", 5, 100, 5],
    ["more shown than there are now", 9, 100, 5],
  ])("%s", (_, shown, budget, next) => {
    expect(revealBlocks(layout, shown, budget)).toBe(next);
  });

  it("shows the first blocks, sharing the full groups, and the layout itself once all are shown", () => {
    const long = parseAnswer(Array.from({ length: BLOCKS_PER_CHUNK + 10 }, (_, i) => `p${i}`).join("\n\n"));
    const part = shownLayout(long, BLOCKS_PER_CHUNK + 3);
    expect(part.chunks[0]).toBe(long.chunks[0]);
    expect(part.chunks[1].map((b) => b.type === "paragraph" && b.text)).toEqual([`p${BLOCKS_PER_CHUNK}`, `p${BLOCKS_PER_CHUNK + 1}`, `p${BLOCKS_PER_CHUNK + 2}`]);
    expect(blockCount(shownLayout(long, 0))).toBe(0);
    expect(shownLayout(long, blockCount(long))).toBe(long);
  });
});

describe("the budget after a frame", () => {
  it.each([
    ["a short frame lets it grow", 8192, 16, 10240],
    ["a long frame halves it", 8192, 30, 4096],
    ["it never drops below its floor", 2048, 200, 2048],
    ["nor grows past its ceiling", 262144, 10, 262144],
  ])("%s", (_, budget, frameMs, next) => {
    expect(nextBudget(budget, frameMs)).toBe(next);
  });
});
