import { Network, PanelLeftClose, Plus, Search, ShieldCheck } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { desktopPlatform } from "../bridge";
import { ConflictNotice } from "../cloud/ConflictNotice";
import { useNow } from "../cloud/useNow";
import { SyncFooter } from "../cloud/SyncFooter";
import { platformTexts } from "../core/platform";
import type { Connection } from "../core/types";
import { shortcutKeys } from "../keymap";
import { updateSettings } from "../store/settings";
import { setState, useApp } from "../store/store";
import { PanelGrip } from "../workspace/PanelGrip";
import { focusPaneAgain, openConnection, openSettings, takePanelFocus, togglePanel } from "../workspace/workspace";
import { ConnectionRow } from "./ConnectionRow";
import { lastConnectedRefreshMs } from "./lastConnected";
import { UnlockForm } from "./UnlockForm";
import { connectionForEnter, filterConnections, moveSelection } from "./search";
import { vaultErrorAdvice } from "./vaultAdvice";
import "./connections.css";

export const MIN_PANEL_WIDTH = 220;
export const MAX_PANEL_WIDTH = 600;

/** The width a drag asks for: the pointer's distance from the panel's left edge, within bounds. */
export function panelWidthAt(pointerX: number, panelLeft: number): number {
  return Math.round(Math.min(MAX_PANEL_WIDTH, Math.max(MIN_PANEL_WIDTH, pointerX - panelLeft)));
}

function openEditor(connection: Connection | null) {
  setState({ modal: { kind: "connection", connection } });
}

function ConnectionList({ autoFocus }: { autoFocus: boolean }) {
  const connections = useApp((s) => s.vault?.connections);
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const listed = useMemo(() => filterConnections(connections ?? [], search), [connections, search]);
  // The relative times keep up while the list shows: every second while one counts seconds.
  const now = useNow((at) => lastConnectedRefreshMs((connections ?? []).map((c) => c.lastConnected), at));

  useEffect(() => {
    if (autoFocus) field.current?.focus();
  }, [autoFocus]);

  useEffect(() => {
    if (selected === null) return;
    const rows = list.current?.querySelectorAll<HTMLElement>(".conn-row") ?? [];
    [...rows].find((row) => row.dataset.id === selected)?.scrollIntoView?.({ block: "nearest" });
  }, [selected]);

  const onKeyDown = (event: KeyboardEvent) => {
    if ((event.target as Element).closest("button")) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setSelected(moveSelection(listed, selected, event.key === "ArrowDown" ? 1 : -1));
    } else if (event.key === "Enter") {
      event.preventDefault();
      const c = connectionForEnter(listed, selected);
      if (c) openConnection(c.id, "tab");
    } else if (event.key === "Escape") {
      event.preventDefault();
      if (search !== "") setSearch("");
      else focusPaneAgain();
    }
  };

  return (
    <div className="conn-list-area" onKeyDown={onKeyDown}>
      <label className="conn-search">
        <Search size={14} aria-hidden="true" />
        <input
          ref={field}
          placeholder="Search"
          aria-label="Search"
          spellCheck={false}
          data-testid="connections-search"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
      </label>
      {listed.length === 0 ? (
        <div className="conn-centre conn-text-muted" data-testid="connections-no-match">
          Nothing matches “{search}”.
        </div>
      ) : (
        <div ref={list} className="conn-list" role="listbox" aria-label="Saved connections" data-testid="connections-list">
          {listed.map((c) => (
            <ConnectionRow
              key={c.id}
              connection={c}
              selected={c.id === selected}
              now={now}
              select={() => setSelected(c.id)}
              open={(mode) => openConnection(c.id, mode)}
              edit={() => openEditor(c)}
              menu={(x, y) => setState({ contextMenu: { x, y, connection: c.id } })}
            />
          ))}
        </div>
      )}
    </div>
  );
}

function EmptyState({ autoFocus }: { autoFocus: boolean }) {
  return (
    <div className="conn-centre" data-testid="connections-empty">
      <Network size={28} className="conn-centre-icon warn" aria-hidden="true" />
      <div className="conn-heading">No saved connections</div>
      <p className="conn-text-muted">Save the servers you SSH into. With cloud sync on, the connections of {platformTexts(desktopPlatform()).otherDevices} show up here too.</p>
      <button type="button" className="button primary" autoFocus={autoFocus} onClick={() => openEditor(null)}>
        New connection
      </button>
    </div>
  );
}

/** The connections side panel on the left of the workspace. */
export function ConnectionsPanel() {
  const savedWidth = useApp((s) => s.settings.panels.connectionsWidth);
  const state = useApp((s) => s.vault?.state ?? null);
  const count = useApp((s) => s.vault?.connections.length ?? 0);
  const error = useApp((s) => s.vault?.error ?? null);
  const hasVault = useApp((s) => s.vault !== null);
  const dataDir = useApp((s) => s.appInfo?.dataDir ?? null);
  const [dragWidth, setDragWidth] = useState<number | null>(null);
  const panel = useRef<HTMLElement>(null);
  // Taken once when the panel appears: opened here by the user, it takes the keyboard.
  const [autoFocus] = useState(() => takePanelFocus("connections"));
  const advice = error ? vaultErrorAdvice(error, dataDir) : null;

  let body;
  if (state === "locked") body = <UnlockForm autoFocus={autoFocus} />;
  else if (count === 0) body = <EmptyState autoFocus={autoFocus} />;
  else body = <ConnectionList autoFocus={autoFocus} />;

  return (
    <aside ref={panel} className="connections-panel" data-testid="connections-panel" aria-label="Connections" style={{ width: dragWidth ?? savedWidth }}>
      <div className="panel-header">
        <Network size={15} className="warn" aria-hidden="true" />
        <span className="panel-title">Connections</span>
        {hasVault && (
          <button
            type="button"
            className="icon-button"
            title="Vault encryption"
            aria-label="Vault encryption"
            data-testid="vault-encryption-button"
            onClick={() => openSettings("connections")}
          >
            <ShieldCheck size={15} aria-hidden="true" />
          </button>
        )}
        <button
          type="button"
          className="icon-button"
          title="New connection"
          aria-label="New connection"
          data-testid="new-connection"
          disabled={state === "locked"}
          onClick={() => openEditor(null)}
        >
          <Plus size={15} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="icon-button"
          title={`Hide (${shortcutKeys("toggleConnections") ?? ""})`}
          aria-label="Hide"
          onClick={() => togglePanel("connections", false)}
        >
          <PanelLeftClose size={15} aria-hidden="true" />
        </button>
      </div>
      {error && (
        <div className="notice error" role="alert" data-testid="connections-error">
          <div>{error}</div>
          {advice && <div className="notice-advice">{advice}</div>}
        </div>
      )}
      <ConflictNotice />
      <div className="panel-body">{body}</div>
      <SyncFooter />
      <PanelGrip
        panel={panel}
        anchor="left"
        widthAt={panelWidthAt}
        onWidth={setDragWidth}
        onSave={(width) => updateSettings((d) => void (d.panels.connectionsWidth = width))}
        className="panel-grip"
        testId="connections-grip"
      />
    </aside>
  );
}
