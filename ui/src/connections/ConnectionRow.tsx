import { Columns2, Pencil, Play } from "lucide-react";
import type { Connection } from "../core/types";
import { avatarColour, connectionTarget, displayName, initials, portSuffix } from "./display";
import { lastConnectedText } from "./lastConnected";
import { useApp } from "../store/store";

export interface ConnectionRowProps {
  connection: Connection;
  selected: boolean;
  now: Date;
  select: () => void;
  open: (mode: "tab" | "split") => void;
  edit: () => void;
  menu: (x: number, y: number) => void;
}

/** One saved connection in the panel's list. */
export function ConnectionRow({ connection: c, selected, now, select, open, edit, menu }: ConnectionRowProps) {
  const where = connectionTarget(c) + portSuffix(c);
  const tags = c.tags ?? [];
  const last = lastConnectedText(c.lastConnected, now);
  // No tooltip over the row's own open menu.
  const menuOpen = useApp((s) => !!s.contextMenu && "connection" in s.contextMenu && s.contextMenu.connection === c.id);
  return (
    <div
      className={`conn-row${selected ? " selected" : ""}`}
      role="option"
      aria-selected={selected}
      data-testid="connection-row"
      data-id={c.id}
      title={menuOpen ? undefined : `${where}\nDouble-click to connect`}
      onMouseDown={(event) => {
        if (event.button === 0) select();
      }}
      onDoubleClick={(event) => {
        if ((event.target as Element).closest("button")) return;
        open("tab");
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        select();
        menu(event.clientX, event.clientY);
      }}
    >
      <span className="conn-avatar" style={{ background: avatarColour(c.id) }} aria-hidden="true">
        {initials(c)}
      </span>
      <div className="conn-text">
        <div className="conn-name" data-testid="connection-name" dir="auto">
          {displayName(c)}
        </div>
        <div className="conn-target" data-testid="connection-target">
          {where}
        </div>
        {(tags.length > 0 || last !== "") && (
          <div className="conn-meta">
            {tags.map((t) => (
              <span key={t} className="conn-chip">
                {t}
              </span>
            ))}
            {last !== "" && <span className="conn-last">{last}</span>}
          </div>
        )}
      </div>
      <div className="conn-actions">
        <button type="button" className="icon-button" title="Connect in a new tab" aria-label="Connect in a new tab" onClick={() => open("tab")}>
          <Play size={14} aria-hidden="true" />
        </button>
        <button type="button" className="icon-button" title="Connect in a split" aria-label="Connect in a split" onClick={() => open("split")}>
          <Columns2 size={14} aria-hidden="true" />
        </button>
        <button type="button" className="icon-button" title="Edit" aria-label="Edit" onClick={edit}>
          <Pencil size={14} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}
