import { useEffect, useRef, useState, type DragEvent, type MouseEvent } from "react";
import { ChevronDown, Copy, Globe, Minus, Network, Plus, Server, Settings, Sparkles, Square, SquareTerminal, Terminal, X } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { currentWindow } from "../bridge";
import { withShortcut } from "../keymap";
import { paneSessions, type Tab } from "../core/paneTree";
import { useApp, type AppState } from "../store/store";
import { UpdatePill } from "../update/UpdatePill";
import { NewTabMenu } from "./NewTabMenu";
import { tabTitle } from "./tabTitle";
import { activateTab, askCloseTab, closeWindow, focusPaneAgain, moveTab, openProfileTab, openSettings, session, togglePanel } from "./workspace";

export const TAB_DRAG_TYPE = "text/orvane-tab";

/** Presses on tabs and buttons are theirs; everywhere else the bar is a drag region. */
function inDragRegion(event: MouseEvent): boolean {
  return !(event.target as Element).closest("button, .tab, .context-menu");
}

/** Mouse-down in a drag region moves the window; a double-click toggles maximize. */
const dragRegion = {
  onMouseDown: (event: MouseEvent) => {
    if (event.button !== 0 || event.detail >= 2 || !inDragRegion(event)) return;
    currentWindow().startDragging().catch(() => {});
  },
  onDoubleClick: (event: MouseEvent) => {
    if (!inDragRegion(event)) return;
    currentWindow().toggleMaximize().catch(() => {});
  },
};

function TabIcon({ kind }: { kind: string | undefined }) {
  if (kind === "ssh") return <Server size={14} />;
  if (kind === "wsl") return <Globe size={14} />;
  if (kind === "cmd") return <SquareTerminal size={14} />;
  return <Terminal size={14} />;
}

function tabBadge(tab: Tab) {
  return (s: AppState): string | null => {
    if (s.activeTab === tab.id) return null;
    const focused = s.meta[tab.focused];
    if (focused?.exited) return "exited";
    const ids = paneSessions(tab.root);
    if (ids.some((id) => s.meta[id]?.bell)) return "bell";
    if (ids.some((id) => s.meta[id]?.activity)) return "activity";
    return null;
  };
}

function TabView({ tab, index }: { tab: Tab; index: number }) {
  const active = useApp((s) => s.activeTab === tab.id);
  const { title, program, cwd } = useApp(
    useShallow((s: AppState) => ({ title: s.meta[tab.focused]?.title, program: s.programs[tab.focused], cwd: s.meta[tab.focused]?.cwd })),
  );
  const badge = useApp(tabBadge(tab));
  const [dragging, setDragging] = useState(false);
  const [dropBefore, setDropBefore] = useState(false);
  const focusedSession = session(tab.focused);
  const kind = focusedSession?.kind;
  const shell = focusedSession?.source.kind === "profile" ? focusedSession.source.profile.command : undefined;
  const shown = tabTitle(title, program, shell);

  const classes = ["tab", active ? "active" : "", kind === "ssh" ? "ssh" : "", dragging ? "dragging" : "", dropBefore ? "drop-before" : ""]
    .filter(Boolean)
    .join(" ");

  return (
    <div
      className={classes}
      data-testid="tab"
      data-tab={tab.id}
      data-active={active ? "true" : "false"}
      title={cwd ? `${shown}\n${cwd}` : shown}
      draggable
      onMouseDown={(event) => {
        if (event.button === 0) activateTab(tab.id);
      }}
      onAuxClick={(event) => {
        if (event.button === 1) {
          event.preventDefault();
          void askCloseTab(tab.id);
        }
      }}
      onDragStart={(event: DragEvent) => {
        event.dataTransfer.setData(TAB_DRAG_TYPE, tab.id);
        event.dataTransfer.effectAllowed = "move";
        setDragging(true);
      }}
      onDragEnd={() => setDragging(false)}
      onDragOver={(event: DragEvent) => {
        if (!event.dataTransfer.types.includes(TAB_DRAG_TYPE)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = "move";
        setDropBefore(true);
      }}
      onDragLeave={() => setDropBefore(false)}
      onDrop={(event: DragEvent) => {
        setDropBefore(false);
        const id = event.dataTransfer.getData(TAB_DRAG_TYPE);
        if (!id) return;
        event.preventDefault();
        if (id !== tab.id) moveTab(id, index);
      }}
    >
      <span className="tab-icon">
        <TabIcon kind={kind} />
      </span>
      <span className="tab-title" data-testid="tab-title">
        {shown}
      </span>
      {badge && <span className={`tab-badge ${badge}`} data-testid="tab-badge" />}
      <button
        className="tab-close"
        title="Close tab"
        data-testid="tab-close"
        onMouseDown={(event) => event.stopPropagation()}
        onClick={(event) => {
          event.stopPropagation();
          void askCloseTab(tab.id);
        }}
      >
        <X size={12} />
      </button>
    </div>
  );
}

export function TitleBar() {
  const tabs = useApp((s) => s.tabs);
  const maximized = useApp((s) => s.maximized);
  const connectionsOpen = useApp((s) => s.settings.panels.connections);
  const aiEnabled = useApp((s) => s.settings.ai.enabled);
  const aiOpen = useApp((s) => s.settings.panels.ai);
  const strip = useRef<HTMLDivElement>(null);
  const chevron = useRef<HTMLButtonElement>(null);
  const [menuAnchor, setMenuAnchor] = useState<DOMRect | null>(null);
  // The engine keeps a shown tooltip until the pointer moves: the maximize button's old name must
  // not stay over it once the window's state has changed.
  const shownState = useRef(maximized);
  useEffect(() => {
    if (shownState.current === maximized) return;
    shownState.current = maximized;
    currentWindow()
      .hideTooltip()
      .catch(() => {});
  }, [maximized]);
  // A closed menu gives the keyboard back to the focused pane; a tab or dialog it opened takes it from there.
  const closeMenu = () => {
    setMenuAnchor(null);
    focusPaneAgain();
  };

  return (
    <header className="titlebar" data-testid="titlebar" {...dragRegion}>
      <div className="logo">
        <span className="logo-glyph">&gt;_</span>
      </div>
      <div className="tab-strip" ref={strip} data-testid="tab-strip">
        {tabs.map((tab, index) => (
          <TabView key={tab.id} tab={tab} index={index} />
        ))}
      </div>
      <div className="new-tab-split">
        <button className="titlebar-button new-tab" title={withShortcut("New tab", "newTab")} data-testid="new-tab" onClick={() => openProfileTab()}>
          <Plus size={16} />
        </button>
        <button
          ref={chevron}
          className="titlebar-button new-tab-chevron"
          // No tooltip over its own open menu.
          title={menuAnchor ? undefined : "Open a shell or a connection"}
          aria-label="Open a shell or a connection"
          aria-expanded={menuAnchor !== null}
          data-testid="new-tab-menu-button"
          onClick={() => (menuAnchor ? closeMenu() : setMenuAnchor(chevron.current!.getBoundingClientRect()))}
        >
          <ChevronDown size={14} />
        </button>
      </div>
      {menuAnchor && <NewTabMenu anchor={menuAnchor} onClose={closeMenu} />}
      <div className="drag-space" data-testid="drag-space" />
      <UpdatePill />
      <div className="titlebar-actions">
        <button
          className={`titlebar-button action${connectionsOpen ? " on" : ""}`}
          title={withShortcut("Connections", "toggleConnections")}
          aria-pressed={connectionsOpen}
          data-testid="connections-button"
          onClick={() => togglePanel("connections")}
        >
          <Network size={16} />
        </button>
        {aiEnabled && (
          <button
            className={`titlebar-button action${aiOpen ? " on" : ""}`}
            title={withShortcut("Ask AI", "toggleAI")}
            aria-pressed={aiOpen}
            data-testid="ai-button"
            onClick={() => togglePanel("ai")}
          >
            <Sparkles size={16} />
          </button>
        )}
        <button className="titlebar-button action" title={withShortcut("Settings", "settings")} data-testid="settings-button" onClick={() => openSettings()}>
          <Settings size={16} />
        </button>
      </div>
      <div className="window-controls">
        <button className="titlebar-button" title="Minimize" data-testid="window-minimize" onClick={() => void currentWindow().minimize().catch(() => {})}>
          <Minus size={16} />
        </button>
        <button
          className="titlebar-button"
          title={maximized ? "Restore" : "Maximize"}
          aria-label={maximized ? "Restore" : "Maximize"}
          data-testid="window-maximize"
          onClick={() => void currentWindow().toggleMaximize().catch(() => {})}
        >
          {maximized ? <Copy size={14} /> : <Square size={14} />}
        </button>
        <button className="titlebar-button close" title="Close" data-testid="window-close" onClick={() => void closeWindow()}>
          <X size={16} />
        </button>
      </div>
    </header>
  );
}
