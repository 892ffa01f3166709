import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { ChevronDown, ChevronUp, X } from "lucide-react";
import type { ISearchOptions } from "@xterm/addon-search";
import { setState } from "../store/store";
import type { TerminalSession } from "../terminal/TerminalSession";
import { focusTerminal } from "./workspace";

const SEARCH: ISearchOptions = {
  decorations: {
    matchBackground: "#f9e2af55",
    matchOverviewRuler: "#f9e2af",
    activeMatchBackground: "#3ee6a8aa",
    activeMatchColorOverviewRuler: "#3ee6a8",
  },
};

/** A one-line selection, trimmed, fills the field when the bar opens. */
export function initialFindText(selection: string): string {
  const text = selection.trim();
  return text !== "" && !/[\r\n]/.test(text) ? text : "";
}

export function FindBar({ session }: { session: TerminalSession }) {
  const [text, setText] = useState(() => initialFindText(session.selection()));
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

  const find = (value: string, backwards = false, incremental = false) => {
    if (value === "") {
      session.search.clearDecorations();
      setCounter("");
      return;
    }
    if (backwards) session.search.findPrevious(value, SEARCH);
    else session.search.findNext(value, { ...SEARCH, incremental });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      find(text, event.shiftKey);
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
          find(event.target.value, false, true);
        }}
        onKeyDown={onKeyDown}
      />
      <span className="find-counter" data-testid="find-counter">
        {counter}
      </span>
      <button title="Previous (Shift+Enter)" onClick={() => find(text, true)}>
        <ChevronUp size={14} />
      </button>
      <button title="Next (Enter)" onClick={() => find(text)}>
        <ChevronDown size={14} />
      </button>
      <button title="Close (Esc)" onClick={close}>
        <X size={14} />
      </button>
    </div>
  );
}
