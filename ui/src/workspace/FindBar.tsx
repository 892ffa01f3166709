import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { CaseSensitive, ChevronDown, ChevronUp, Regex, WholeWord, X } from "lucide-react";
import { NO_TOGGLES, runFind, validFindText, type FindStep, type FindToggles } from "./findSearch";
import { setState } from "../store/store";
import type { TerminalSession } from "../terminal/TerminalSession";
import { focusTerminal } from "./workspace";

/** A one-line selection, trimmed, fills the field when the bar opens. */
export function initialFindText(selection: string): string {
  const text = selection.trim();
  return text !== "" && !/[\r\n]/.test(text) ? text : "";
}

const TOGGLES: ReadonlyArray<readonly [keyof FindToggles, string, typeof Regex]> = [
  ["caseSensitive", "Match case", CaseSensitive],
  ["wholeWord", "Match whole word", WholeWord],
  ["regex", "Use regular expression", Regex],
];

export function FindBar({ session }: { session: TerminalSession }) {
  const [text, setText] = useState(() => initialFindText(session.selection()));
  const [toggles, setToggles] = useState<FindToggles>(NO_TOGGLES);
  const [counter, setCounter] = useState("");
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
    const sub = session.search.onDidChangeResults(({ resultIndex, resultCount }) => {
      setCounter(resultCount > 0 ? `${resultIndex + 1}/${resultCount}` : "0/0");
    });
    return () => {
      sub.dispose();
      session.search.clearDecorations();
    };
  }, [session]);

  const close = () => {
    setState({ findOpen: false });
    focusTerminal(session.id);
  };

  const find = (value: string, step: FindStep, with_: FindToggles = toggles) => {
    if (value === "") setCounter("");
    else if (!validFindText(value, with_.regex)) setCounter("Invalid expression");
    runFind(session.search, () => session.term.clearSelection(), value, with_, step);
  };

  const toggle = (key: keyof FindToggles) => {
    const next = { ...toggles, [key]: !toggles[key] };
    setToggles(next);
    find(text, "fresh", next);
    input.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      find(text, event.shiftKey ? "previous" : "next");
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close();
    }
  };

  return (
    <div className="find-bar" data-testid="find-bar" onMouseDown={(event) => event.stopPropagation()}>
      <input
        ref={input}
        value={text}
        placeholder="Find"
        data-testid="find-input"
        spellCheck={false}
        onChange={(event) => {
          setText(event.target.value);
          find(event.target.value, "fresh");
        }}
        onKeyDown={onKeyDown}
      />
      {TOGGLES.map(([key, title, Icon]) => (
        <button
          key={key}
          className={toggles[key] ? "find-toggle on" : "find-toggle"}
          title={title}
          aria-pressed={toggles[key]}
          data-testid={`find-${key}`}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => toggle(key)}
        >
          <Icon size={15} />
        </button>
      ))}
      <span className="find-counter" data-testid="find-counter">
        {counter}
      </span>
      <button title="Previous (Shift+Enter)" onClick={() => find(text, "previous")}>
        <ChevronDown size={14} />
      </button>
      <button title="Next (Enter)" onClick={() => find(text, "next")}>
        <ChevronUp size={14} />
      </button>
      <button title="Close (Esc)" onClick={close}>
        <X size={14} />
      </button>
    </div>
  );
}
