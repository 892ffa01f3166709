// An answer drawn from its text: paragraphs in their writing direction, inline formatting and
// code blocks with their buttons. Every piece of the model's text becomes a text node.

import { Check, Copy, CornerDownLeft, Loader2, Play } from "lucide-react";
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { openUrl, writeClipboard } from "../bridge";
import { parseAnswer, type AnswerLayout } from "./answerParser";
import { START_BUDGET, blockCount, nextBudget, revealBlocks, shownLayout } from "./answerReveal";
import { directionRuns, isShellLanguage, parseInline, type AnswerBlock, type Direction, type Inline } from "./answerText";
import { insertInTerminal, runInTerminal, useAi } from "./aiStore";

/** How long the copy button shows its check mark. */
const COPIED_MS = 1200;

function InlineView({ parts }: { parts: Inline[] }): ReactNode {
  return parts.map((part, i) => {
    switch (part.type) {
      case "text": return <span key={i}>{part.text}</span>;
      case "code": return <code key={i} className="ai-inline-code">{part.text}</code>;
      case "bold": return <strong key={i}><InlineView parts={part.children} /></strong>;
      case "italic": return <em key={i}><InlineView parts={part.children} /></em>;
      case "link":
        return (
          <button key={i} type="button" className="ai-link" title={part.url} onClick={() => void openUrl(part.url).catch(() => {})}>
            {part.text}
          </button>
        );
    }
  });
}

const CodeBlock = memo(function CodeBlock({ language, code }: { language: string; code: string }) {
  const running = useAi((s) => s.running);
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const shell = isShellLanguage(language);
  return (
    <div className="ai-code" data-testid="ai-code" data-language={language}>
      <pre className="selectable" dir="ltr">
        <code>{code}</code>
      </pre>
      <div className="ai-code-footer">
        <span className="ai-code-language">{language || "shell"}</span>
        <button
          type="button"
          className="ai-code-button"
          data-testid="ai-copy"
          onClick={() => void writeClipboard(code).then(() => setCopied(true)).catch(() => {})}
        >
          {copied ? <Check size={13} aria-hidden="true" /> : <Copy size={13} aria-hidden="true" />}
          Copy
        </button>
        {shell && (
          <button type="button" className="ai-code-button" title="Type it into the terminal without running it" data-testid="ai-insert" onClick={() => insertInTerminal(code)}>
            <CornerDownLeft size={13} aria-hidden="true" />
            Insert
          </button>
        )}
        {shell && (
          <button
            type="button"
            className="ai-code-button primary"
            title="Run it in the terminal and show the output here"
            data-testid="ai-run"
            disabled={running}
            onClick={() => void runInTerminal(code, language)}
          >
            {running ? <Loader2 size={13} className="spin" aria-hidden="true" /> : <Play size={13} aria-hidden="true" />}
            Run
          </button>
        )}
      </div>
    </div>
  );
});

/** One paragraph of an answer, a paragraph element per run of one writing direction. */
const Paragraph = memo(function Paragraph({ text, direction }: { text: string; direction: Direction }) {
  return directionRuns(text, direction).map((run, i) => (
    <p key={i} dir={run.direction} className="ai-paragraph">
      <InlineView parts={parseInline(run.text)} />
    </p>
  ));
});

/**
 * A group of blocks. While an answer streams only the group holding its open block is a new
 * array, so the others are skipped whole and each piece of text walks one group, not the answer.
 * Groups add no elements: the answer's paragraphs and code blocks are its direct children.
 */
const Chunk = memo(function Chunk({ blocks }: { blocks: readonly AnswerBlock[] }) {
  return blocks.map((block, i) =>
    block.type === "code" ? (
      <CodeBlock key={i} language={block.language} code={block.code} />
    ) : (
      <Paragraph key={i} text={block.text} direction={block.direction} />
    ),
  );
});

/**
 * The part of an answer on screen: its blocks in order, as many per animation frame as the
 * budget allows, so a large piece of a stream is drawn over a few frames instead of holding the
 * page (and the terminals' echo) for all of it. Calls onGrow after each frame's blocks are drawn.
 */
function useRevealed(layout: AnswerLayout, onGrow: (() => void) | undefined): AnswerLayout {
  const [shown, setShown] = useState(() => revealBlocks(layout, 0, START_BUDGET));
  const latest = useRef(layout);
  const pace = useRef({ budget: START_BUDGET, lastFrame: null as number | null });
  useLayoutEffect(() => {
    latest.current = layout;
  }, [layout]);
  const behind = shown < blockCount(layout);
  useEffect(() => {
    if (!behind) {
      pace.current.lastFrame = null;
      return;
    }
    const frame = requestAnimationFrame((now) => {
      const { lastFrame } = pace.current;
      if (lastFrame !== null) pace.current.budget = nextBudget(pace.current.budget, now - lastFrame);
      pace.current.lastFrame = now;
      setShown((s) => revealBlocks(latest.current, s, pace.current.budget));
    });
    return () => cancelAnimationFrame(frame);
  }, [behind, shown]);
  useLayoutEffect(() => onGrow?.(), [shown, onGrow]);
  return useMemo(() => shownLayout(layout, shown), [layout, shown]);
}

/** An answer: from its layout while it streams (kept by the store as text arrives), else parsed here. */
export const AnswerView = memo(function AnswerView({ content, layout, onGrow }: { content: string; layout?: AnswerLayout; onGrow?: () => void }) {
  const whole = useMemo(() => layout ?? parseAnswer(content), [layout, content]);
  const answer = useRevealed(whole, onGrow);
  return (
    <div className="ai-answer selectable" data-testid="ai-answer">
      {answer.chunks.map((blocks, i) => (
        <Chunk key={i} blocks={blocks} />
      ))}
    </div>
  );
});
