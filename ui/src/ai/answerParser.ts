// An answer parsed as its text streams in. Text arrives in pieces cut anywhere (mid-line, mid-fence,
// between the two line feeds of a blank line, between the carriage return and the line feed of a
// CRLF line end); only whole lines move the parse on, and the line still being written is read
// afresh each time, so a carriage return that ends a piece waits there for what follows it.
// Finished blocks (paragraphs followed by more text, closed code blocks) are kept as they are, so
// a piece of text costs its own length plus the open block, never the whole answer again. The
// result is always what answerBlocks gives for the text received so far.

import { LINE_END, countLetters, fenceLanguage, letterCounts, splitParagraphs, type AnswerBlock, type Direction } from "./answerText";

/** The blocks of an answer in groups of BLOCKS_PER_CHUNK; a group that did not change is the same array. */
export interface AnswerLayout {
  readonly chunks: readonly (readonly AnswerBlock[])[];
}

/** Blocks per group: the view redraws only the groups that changed, so a piece of text walks about this many. */
export const BLOCKS_PER_CHUNK = 64;

const BLANK_LINE = /^[ \t]*$/;
const HAS_TEXT = /\S/;

interface Counts {
  rtl: number;
  other: number;
}

const directionOf = ({ rtl, other }: Counts): Direction => (rtl > other ? "rtl" : "ltr");

/**
 * The paragraphs of one text segment, line by line. The segment's text is its lines joined and
 * trimmed, cut at blank lines (spaces and tabs only) the way one left-to-right scan for
 * "line feed, blank, line feed" cuts it: a blank line whose line feed before it ended the previous
 * cut does not cut. A paragraph is final once text that is not white space follows its cut, since
 * trimming the end can no longer reach it.
 */
class ParagraphCutter {
  /** Whether the segment has had text that is not white space; before that trimming drops every line. */
  private started = false;
  /** The segment's text since its last final paragraph. */
  private open = "";
  private lastLineStart = 0;
  /** The last line is blank and the line feed before it is not taken: the next line feed makes it a cut. */
  private lastLineCuts = false;
  /** The last cut in the open text: where its first line feed starts and its second ends. */
  private cut: { start: number; end: number } | null = null;

  /** Adds a whole line; answers the paragraphs it made final. */
  addLine(line: string): string[] {
    if (!this.started) {
      if (!HAS_TEXT.test(line)) return [];
      this.started = true;
      this.open = line.trimStart();
      return [];
    }
    const previousCut = this.lastLineCuts;
    if (previousCut) this.cut = { start: this.lastLineStart - 1, end: this.open.length + 1 };
    this.lastLineStart = this.open.length + 1;
    this.open += "\n" + line;
    this.lastLineCuts = !previousCut && BLANK_LINE.test(line);
    if (this.cut === null || !HAS_TEXT.test(line)) return [];
    const final = splitParagraphs(this.open.slice(0, this.cut.start));
    this.open = this.open.slice(this.cut.end);
    this.lastLineStart -= this.cut.end;
    this.cut = null;
    return final;
  }

  /** The paragraphs not yet final, with the line still being written (null when there is none). */
  rest(partialLine: string | null): string[] {
    let text: string;
    if (!this.started) text = partialLine?.trimStart() ?? "";
    else text = partialLine === null ? this.open : `${this.open}\n${partialLine}`;
    return splitParagraphs(text.trimEnd());
  }
}

export class AnswerParser {
  /** Final blocks; the paragraphs of the open text segment among them may still change direction. */
  private readonly done: AnswerBlock[] = [];
  /** The text after the last line end: the line still being written. A carriage return at its end may yet begin a CRLF. */
  private partial = "";
  private code: { language: string; text: string; lines: number } | null = null;
  private cutter = new ParagraphCutter();
  /** Where the open text segment's final paragraphs start in done, their letters and their direction. */
  private segmentStart = 0;
  private segmentCounts: Counts = { rtl: 0, other: 0 };
  private segmentDirection: Direction = "ltr";

  private chunks: (readonly AnswerBlock[])[] = [];
  /** Final blocks at the last layout; blocks from there on (or from restyledFrom) may have changed. */
  private laidOut = 0;
  private restyledFrom = Infinity;

  append(text: string): void {
    const lines = (this.partial + text).split(LINE_END);
    this.partial = lines.pop()!;
    for (const line of lines) this.addLine(line);
  }

  /** The blocks of the text so far, sharing every unchanged group with the previous layout. */
  layout(): AnswerLayout {
    const tail = this.tailBlocks();
    const total = this.done.length + tail.length;
    const from = Math.min(this.laidOut, this.restyledFrom);
    const chunks = this.chunks.slice(0, Math.floor(from / BLOCKS_PER_CHUNK));
    for (let start = chunks.length * BLOCKS_PER_CHUNK; start < total; start += BLOCKS_PER_CHUNK) {
      const chunk: AnswerBlock[] = [];
      for (let i = start; i < Math.min(total, start + BLOCKS_PER_CHUNK); i++) chunk.push(i < this.done.length ? this.done[i] : tail[i - this.done.length]);
      chunks.push(chunk);
    }
    this.chunks = chunks;
    this.laidOut = this.done.length;
    this.restyledFrom = Infinity;
    return { chunks };
  }

  private addLine(line: string): void {
    const fence = fenceLanguage(line);
    if (this.code !== null) {
      if (fence === null) {
        this.code.text = this.code.lines++ === 0 ? line : `${this.code.text}\n${line}`;
        return;
      }
      this.done.push({ type: "code", language: this.code.language, code: this.code.text });
      this.code = null;
      this.startSegment();
    } else if (fence !== null) {
      this.done.push(...this.paragraphBlocks(this.cutter.rest(null)));
      this.code = { language: fence, text: "", lines: 0 };
    } else {
      for (const text of this.cutter.addLine(line)) {
        const counts = letterCounts(text);
        this.segmentCounts = { rtl: this.segmentCounts.rtl + counts.rtl, other: this.segmentCounts.other + counts.other };
        this.done.push({ type: "paragraph", text, direction: this.segmentDirection });
      }
    }
  }

  private startSegment(): void {
    this.cutter = new ParagraphCutter();
    this.segmentStart = this.done.length;
    this.segmentCounts = { rtl: 0, other: 0 };
    this.segmentDirection = "ltr";
  }

  /** Blocks for the open segment's last paragraphs; the segment's final paragraphs take the direction of the whole. */
  private paragraphBlocks(texts: string[]): AnswerBlock[] {
    const counts = { ...this.segmentCounts };
    for (const text of texts) {
      const more = countLetters(text);
      counts.rtl += more.rtl;
      counts.other += more.other;
    }
    const direction = directionOf(counts);
    if (direction !== this.segmentDirection) {
      this.segmentDirection = direction;
      for (let i = this.segmentStart; i < this.done.length; i++) {
        const block = this.done[i];
        if (block.type === "paragraph") this.done[i] = { ...block, direction };
      }
      this.restyledFrom = Math.min(this.restyledFrom, this.segmentStart);
    }
    return texts.map((text) => ({ type: "paragraph", text, direction }));
  }

  /** The blocks after the final ones, reading the line still being written as the last line. */
  private tailBlocks(): AnswerBlock[] {
    const fence = fenceLanguage(this.partial);
    if (this.code !== null) {
      if (fence !== null) return [{ type: "code", language: this.code.language, code: this.code.text }];
      const code = this.code.lines === 0 ? this.partial : `${this.code.text}\n${this.partial}`;
      return [{ type: "code", language: this.code.language, code }];
    }
    if (fence !== null) return [...this.paragraphBlocks(this.cutter.rest(null)), { type: "code", language: fence, code: "" }];
    return this.paragraphBlocks(this.cutter.rest(this.partial));
  }
}

/** The layout of a whole answer at once. */
export function parseAnswer(content: string): AnswerLayout {
  const parser = new AnswerParser();
  parser.append(content);
  return parser.layout();
}
