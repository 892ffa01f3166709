// The command palette's content: the query field and the ranked list. The workspace mounts it
// inside the top-aligned dialog frame labelled "Command palette", which handles Escape and the
// backdrop.
import { Command, Search } from "lucide-react";
import { desktopPlatform } from "../bridge";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { KeyCaps } from "./KeyCaps";
import { PaletteIconView } from "./icons";
import { markedRuns, rankPaletteItems, showsGroupHeader, type PaletteItem } from "./palette";
import "./palette.css";

export const PALETTE_PLACEHOLDER = "Type a command, a shell, or a connection…";

export interface CommandPaletteProps {
  /** Items in build order (rebuilt by the owner when the vault snapshot changes). */
  items: readonly PaletteItem[];
  /** Closes the palette (the store's `modal` becomes null); called before an item runs. */
  close: () => void;
}

function Marked({ text, marks }: { text: string; marks: readonly number[] }) {
  if (marks.length === 0) return <>{text}</>;
  return (
    <>
      {markedRuns(text, marks).map((run, i) =>
        run.marked ? (
          <mark key={i} className="palette-mark">
            {run.text}
          </mark>
        ) : (
          <span key={i}>{run.text}</span>
        ),
      )}
    </>
  );
}

export function CommandPalette({ items, close }: CommandPaletteProps) {
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const rows = useMemo(() => rankPaletteItems(items, query), [items, query]);
  const current = Math.min(selected, Math.max(0, rows.length - 1));

  useEffect(() => {
    inputRef.current?.focus();
  }, []);

  useEffect(() => {
    const row = listRef.current?.querySelector<HTMLElement>(`[data-index="${current}"]`);
    if (row && typeof row.scrollIntoView === "function") row.scrollIntoView({ block: "nearest" });
  }, [current, rows]);

  const run = (item: PaletteItem) => {
    close();
    item.run();
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown") {
      event.preventDefault();
      setSelected(Math.min(current + 1, Math.max(0, rows.length - 1)));
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setSelected(Math.max(current - 1, 0));
    } else if (event.key === "Enter") {
      event.preventDefault();
      const row = rows[current];
      if (row) run(row.item);
    }
  };

  return (
    <div className="palette">
      <div className="palette-input">
        {/* The command-key symbol means nothing on a Linux keyboard. */}
        {desktopPlatform() === "windows" ? <Command size={16} aria-hidden="true" /> : <Search size={16} aria-hidden="true" />}
        <input
          ref={inputRef}
          value={query}
          spellCheck={false}
          autoComplete="off"
          placeholder={PALETTE_PLACEHOLDER}
          onChange={(event) => {
            setQuery(event.target.value);
            setSelected(0);
          }}
          onKeyDown={onKeyDown}
        />
      </div>
      <div className="palette-list" ref={listRef} role="listbox">
        {rows.length === 0 && <div className="palette-empty">No match.</div>}
        {rows.map((row, index) => (
          <div key={row.item.id} className="palette-entry">
            {showsGroupHeader(rows, index, query) && <div className="palette-group">{row.item.group}</div>}
            <div
              data-index={index}
              role="option"
              aria-selected={index === current}
              className={index === current ? "palette-row selected" : "palette-row"}
              onMouseMove={() => {
                if (index !== current) setSelected(index);
              }}
              onMouseDown={(event) => {
                // keep the focus in the query field
                event.preventDefault();
                run(row.item);
              }}
            >
              <span className="palette-icon">
                <PaletteIconView icon={row.item.icon} />
              </span>
              <span className="palette-text">
                <span className="palette-title">
                  <Marked text={row.item.title} marks={row.field === "title" ? row.marks : []} />
                </span>
                {row.item.subtitle !== undefined && (
                  <span className="palette-subtitle">
                    <Marked text={row.item.subtitle} marks={row.field === "subtitle" ? row.marks : []} />
                  </span>
                )}
              </span>
              <KeyCaps keys={row.item.keys} />
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}
