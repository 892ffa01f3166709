import { describe, expect, it } from "vitest";
import { AnswerParser, BLOCKS_PER_CHUNK, parseAnswer, type AnswerLayout } from "./answerParser";
import { answerBlocks } from "./answerText";

const blocks = (layout: AnswerLayout) => layout.chunks.flat();

// Answers with every edge the parse has: fences (indented, with a language, opened and closed on
// adjacent lines, left open), inline formatting, links, right-to-left text whose direction flips
// as it grows, CRLF line ends (alone, mixed with LF, cut between CR and LF), carriage returns
// that end no line, blank lines of spaces and tabs, runs of blank lines, white space that trimming
// drops but paragraph cuts do not (no-break space), and text around fences.
const ANSWERS: Array<[string, string]> = [
  ["plain paragraphs", "First paragraph.\n\nSecond one\nstill second.\n\n\nThird."],
  ["fences between text", "Run this:\n```bash\nls -la\n```\nDone.\n\n```\n```\nafter an empty block"],
  ["an unterminated fence", "Try:\n  ```PowerShell  \nGet-ChildItem\n\n  indented\n"],
  ["inline formatting and links", "Use `rm -i` and **be *very* careful**, see [the docs](https://example.com/a).\n\n*a*\n**b**"],
  ["a Hebrew answer with an English line", "זו תשובה בעברית\nThis line is English only\nועוד שורה בעברית\n\nls -la\n\nשלום"],
  ["direction flips as the text grows", "ab\n\nשלום עולם\n\n```sh\nx\n```\nשל\n\nabcdefgh\n\nשלום עולם יפה מאוד"],
  ["CRLF line ends", "Line one\r\n\r\nLine two\r\n```sh\r\necho hi\r\n```\r\nEnd\r\n"],
  ["CRLF paragraphs", "First paragraph.\r\n\r\nSecond one\r\nstill second.\r\n\r\n\r\nThird.\r\n"],
  ["a CRLF fence with a language", "Run this:\r\n  ```Bash \r\nls -la\r\n\r\necho done\r\n```\r\nDone.\r\n```sh\r\nleft open\r"],
  ["a blank line of spaces and CRLF", "a\r\n \t\r\nb\r\n  \r\n\r\nc\r\n\t\r\n"],
  ["mixed LF and CRLF", "one\r\n\ntwo\n\r\nthree\r\n```sh\necho a\r\necho b\n```\r\nend\n"],
  ["lone carriage returns", "50%\r100%\r\r\n\r\r\nnext\n\r\n\rlast\r"],
  ["blank lines of spaces and tabs", "a\n \t\nb\n\n \n\nc\n\n\n\n\nd \n  \n \ne\n \n \nf"],
  ["white space that trimming drops", "\n\n  \u00a0\n  lead\u00a0\n\u00a0\n\ntail\u3000\n\u00a0"],
  ["empty lines only", "\n\n\n"],
  ["a fence right at the start and at the end", "```\ncode\n```"],
  ["backticks that are not a fence", "``not a fence``\n`` `\n x ```"],
];

// A small seeded generator, so a failure shows the same split again.
function random(seed: number) {
  return () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
}

/** Feeds the pieces and checks the layout after each against the one-pass parse of the text so far. */
function expectSameAsOnePass(pieces: string[]) {
  const parser = new AnswerParser();
  let text = "";
  for (const piece of pieces) {
    parser.append(piece);
    text += piece;
    expect(blocks(parser.layout()), JSON.stringify(pieces)).toEqual(answerBlocks(text));
  }
}

describe("an answer parsed as it streams", () => {
  it.each(ANSWERS)("%s: in one piece", (_, text) => {
    expect(blocks(parseAnswer(text))).toEqual(answerBlocks(text));
  });

  it.each(ANSWERS)("%s: one character at a time", (_, text) => {
    expectSameAsOnePass([...text]);
  });

  it.each(ANSWERS)("%s: cut in two at every point", (_, text) => {
    for (let cut = 1; cut < text.length; cut++) expectSameAsOnePass([text.slice(0, cut), text.slice(cut)]);
  });

  it.each(ANSWERS)("%s: cut in one to three pieces of random size", (_, text) => {
    const next = random(text.length);
    for (let round = 0; round < 200; round++) {
      const cuts = Array.from({ length: Math.floor(next() * 3) }, () => Math.floor(next() * (text.length + 1))).sort((a, b) => a - b);
      const bounds = [0, ...cuts, text.length];
      expectSameAsOnePass(bounds.slice(1).map((end, i) => text.slice(bounds[i], end)));
    }
  });
});

// Texts made of the pieces the parse turns on, in random order.
const PIECES = ["\n", "\n", "\n\n", " \n", "\r\n", " ", "\t", "\u00a0", "```", "```sh", "`", "**", "*", "a", "word", "שלום", "ש", "[x](https://e.example)"];
const MIXTURES = Array.from({ length: 40 }, (_, seed) => {
  const next = random(seed + 1);
  return Array.from({ length: 4 + Math.floor(next() * 40) }, () => PIECES[Math.floor(next() * PIECES.length)]).join("");
});

describe("random mixtures of fences, blank lines and letters", () => {
  it.each(MIXTURES.map((text, i) => [i, text]))("mixture %i: cut in two at every point", (_, text) => {
    expect(blocks(parseAnswer(text))).toEqual(answerBlocks(text));
    for (let cut = 1; cut < text.length; cut++) expectSameAsOnePass([text.slice(0, cut), text.slice(cut)]);
  });
});

describe("what a piece of text leaves alone", () => {
  it("keeps finished blocks and full groups as the same objects", () => {
    const parser = new AnswerParser();
    for (let i = 0; i < BLOCKS_PER_CHUNK + 3; i++) parser.append(`paragraph ${i}\n\n`);
    parser.append("open");
    const before = parser.layout();
    parser.append(" paragraph, longer");
    const after = parser.layout();
    expect(after.chunks[0]).toBe(before.chunks[0]);
    // Paragraphs 64 and 65 are followed by a whole line; 66 waits for the open line to end.
    expect(after.chunks[1]).toHaveLength(4);
    after.chunks[1].slice(0, 3).forEach((block, i) => expect(block).toEqual(before.chunks[1][i]));
    after.chunks[1].slice(0, 2).forEach((block, i) => expect(block).toBe(before.chunks[1][i]));
    expect(after.chunks[1][3]).toEqual({ type: "paragraph", text: "open paragraph, longer", direction: "ltr" });
  });

  it("gives the segment's earlier paragraphs the new direction when its letters tip over", () => {
    const parser = new AnswerParser();
    parser.append("ab\n\n");
    parser.append("שלום עולם");
    expect(blocks(parser.layout()).map((b) => b.type === "paragraph" && b.direction)).toEqual(["rtl", "rtl"]);
  });
});
