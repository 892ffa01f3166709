// An answer's text as the panel draws it: code blocks, paragraphs by writing direction and inline
// formatting. The model's output is data: this makes plain structures that the view turns into
// elements, never markup.

export type Segment = { type: "text"; text: string } | { type: "code"; language: string; code: string };

const FENCE = "```";

/** A line ends at a line feed, with the carriage return before it when there is one. */
export const LINE_END = /\r?\n/;

/** A line that opens or closes a code block gives its language (lower case, maybe empty). */
export function fenceLanguage(line: string): string | null {
  const trimmed = line.trim();
  return trimmed.startsWith(FENCE) ? trimmed.slice(3).trim().toLowerCase() : null;
}

/**
 * Splits an answer into text and fenced code; a fence still open at the end closes there. Lines
 * are joined again with line feeds alone, so an answer written with CRLF reads like one with LF.
 */
export function splitSegments(content: string): Segment[] {
  const segments: Segment[] = [];
  let text: string[] = [];
  let code: string[] | null = null;
  let language = "";
  const flushText = () => {
    const joined = text.join("\n").trim();
    if (joined !== "") segments.push({ type: "text", text: joined });
    text = [];
  };
  for (const line of content.split(LINE_END)) {
    const fence = fenceLanguage(line);
    if (fence !== null) {
      if (code === null) {
        flushText();
        code = [];
        language = fence;
      } else {
        segments.push({ type: "code", language, code: code.join("\n") });
        code = null;
      }
    } else if (code !== null) {
      code.push(line);
    } else {
      text.push(line);
    }
  }
  if (code !== null) segments.push({ type: "code", language, code: code.join("\n") });
  flushText();
  return segments;
}

const SHELL_LANGUAGES = new Set(["", "sh", "bash", "zsh", "shell", "console", "fish", "powershell", "pwsh", "ps1", "ps", "cmd", "bat", "batch"]);

/** Code in these languages can be typed into or run in the terminal. */
export function isShellLanguage(language: string): boolean {
  return SHELL_LANGUAGES.has(language);
}

export type Direction = "rtl" | "ltr";

function isRtlCodePoint(cp: number): boolean {
  return (cp >= 1424 && cp <= 2303) || (cp >= 64285 && cp <= 65023) || (cp >= 65136 && cp <= 65279);
}

/** Right-to-left letters and all other letters in a text. */
export function letterCounts(text: string): { rtl: number; other: number } {
  const known = countsSeen.get(text);
  if (known) return known;
  const counts = countLetters(text);
  // A streamed answer asks again for every paragraph it has already shown: remember a few.
  if (countsSeen.size >= COUNTS_KEPT) countsSeen.clear();
  countsSeen.set(text, counts);
  return counts;
}

const COUNTS_KEPT = 4096;
const countsSeen = new Map<string, { rtl: number; other: number }>();

/** Letter counts without remembering them: for text that is about to grow. */
export function countLetters(text: string): { rtl: number; other: number } {
  let rtl = 0;
  let other = 0;
  for (const ch of text) {
    if (!/\p{Alphabetic}/u.test(ch)) continue;
    if (isRtlCodePoint(ch.codePointAt(0)!)) rtl++;
    else other++;
  }
  return { rtl, other };
}

/** A text is right-to-left when most of its letters are. */
export function textDirection(text: string): Direction {
  const { rtl, other } = letterCounts(text);
  return rtl > other ? "rtl" : "ltr";
}

export interface Run {
  direction: Direction;
  text: string;
}

/**
 * Consecutive lines of one direction, each run a paragraph. A text cut out of a longer one (a
 * paragraph of a streamed answer) is given the direction of the whole.
 */
export function directionRuns(text: string, segmentDirection: Direction = textDirection(text)): Run[] {
  const runs: { direction: Direction; lines: string[] }[] = [];
  let previous = segmentDirection;
  for (const line of text.split("\n")) {
    const { rtl, other } = letterCounts(line);
    let direction: Direction;
    if (rtl + other === 0) direction = previous;
    else if (segmentDirection === "rtl") direction = rtl > 0 ? "rtl" : "ltr";
    else direction = rtl > other ? "rtl" : "ltr";
    previous = direction;
    const last = runs[runs.length - 1];
    if (last && last.direction === direction) last.lines.push(line);
    else runs.push({ direction, lines: [line] });
  }
  const result: Run[] = [];
  for (const run of runs) {
    const lines = [...run.lines];
    while (lines.length > 0 && lines[0].trim() === "") lines.shift();
    while (lines.length > 0 && lines[lines.length - 1].trim() === "") lines.pop();
    if (lines.length > 0) result.push({ direction: run.direction, text: lines.join("\n") });
  }
  return result;
}

/** A text cut at its blank lines into paragraphs, each without its blank lines. */
export function splitParagraphs(text: string): string[] {
  return text
    .split(/\n[ \t]*\n/)
    .map((paragraph) => paragraph.replace(/^\n+|\n+$/g, ""))
    .filter((paragraph) => paragraph.trim() !== "");
}

/** The direction of a text from its paragraphs' letters (each paragraph's count is remembered). */
export function paragraphsDirection(paragraphs: readonly string[]): Direction {
  let rtl = 0;
  let other = 0;
  for (const paragraph of paragraphs) {
    const counts = letterCounts(paragraph);
    rtl += counts.rtl;
    other += counts.other;
  }
  return rtl > other ? "rtl" : "ltr";
}

export type Inline =
  | { type: "text"; text: string }
  | { type: "code"; text: string }
  | { type: "bold"; children: Inline[] }
  | { type: "italic"; children: Inline[] }
  | { type: "link"; text: string; url: string };

// Tried at each position in this order: code, bold, italics, a link.
const INLINE = /`([^`\n]+)`|\*\*(.+?)\*\*|\*([^\s*][^*]*?)\*|\[([^\]\n]+)\]\((https?:\/\/[^\s)]+)\)/su;

/** Inline formatting of a paragraph; everything else stays plain text, line breaks included. */
export function parseInline(text: string): Inline[] {
  const out: Inline[] = [];
  let rest = text;
  while (rest !== "") {
    const match = INLINE.exec(rest);
    if (!match) {
      out.push({ type: "text", text: rest });
      break;
    }
    if (match.index > 0) out.push({ type: "text", text: rest.slice(0, match.index) });
    if (match[1] !== undefined) out.push({ type: "code", text: match[1] });
    else if (match[2] !== undefined) out.push({ type: "bold", children: parseInline(match[2]) });
    else if (match[3] !== undefined) out.push({ type: "italic", children: parseInline(match[3]) });
    else out.push({ type: "link", text: match[4], url: match[5] });
    rest = rest.slice(match.index + match[0].length);
  }
  return out;
}

export type AnswerBlock =
  | { type: "paragraph"; text: string; direction: Direction }
  | { type: "code"; language: string; code: string };

/**
 * A whole answer's blocks in one pass: code blocks, and the paragraphs of each text segment in
 * the direction of that segment. The streaming parser must give exactly these.
 */
export function answerBlocks(content: string): AnswerBlock[] {
  return splitSegments(content).flatMap((segment): AnswerBlock[] => {
    if (segment.type === "code") return [segment];
    const paragraphs = splitParagraphs(segment.text);
    const direction = paragraphsDirection(paragraphs);
    return paragraphs.map((text) => ({ type: "paragraph", text, direction }));
  });
}
