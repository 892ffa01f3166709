// An answer drawn from its text: paragraphs in their writing direction, inline formatting and
// code blocks with their buttons. Every piece of the model's text becomes a text node.

import { Check, Copy, CornerDownLeft, Loader2, Play } from "lucide-react";
import { memo, useEffect, useState, type ReactNode } from "react";
import { openUrl, writeClipboard } from "../bridge";
import {
  directionRuns,
  isShellLanguage,
  paragraphsDirection,
  parseInline,
  splitParagraphs,
  splitSegments,
  type Direction,
  type Inline,
} from "./answerText";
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

/**
 * One paragraph of an answer. While an answer streams only its last paragraph changes: the others
 * keep their elements, so each token costs the new text, not the whole answer again.
 */
const Paragraph = memo(function Paragraph({ text, direction }: { text: string; direction: Direction }) {
  return directionRuns(text, direction).map((run, i) => (
    <p key={i} dir={run.direction} className="ai-paragraph">
      <InlineView parts={parseInline(run.text)} />
    </p>
  ));
});

function TextSegment({ text }: { text: string }) {
  const paragraphs = splitParagraphs(text);
  const direction = paragraphsDirection(paragraphs);
  return paragraphs.map((paragraph, i) => <Paragraph key={i} text={paragraph} direction={direction} />);
}

export const AnswerView = memo(function AnswerView({ content }: { content: string }) {
  return (
    <div className="ai-answer selectable" data-testid="ai-answer">
      {splitSegments(content).map((segment, i) =>
        segment.type === "code" ? (
          <CodeBlock key={i} language={segment.language} code={segment.code} />
        ) : (
          <TextSegment key={i} text={segment.text} />
        ),
      )}
    </div>
  );
});
