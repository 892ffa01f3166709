import { useEffect } from "react";
import { AiEdgeTab } from "../ai/AiEdgeTab";
import { AiPanel } from "../ai/AiPanel";
import { ConnectionMenu } from "../connections/ConnectionMenu";
import { ConnectionsEdgeTab } from "../connections/ConnectionsEdgeTab";
import { ConnectionsPanel } from "../connections/ConnectionsPanel";
import { useApp } from "../store/store";
import { Modals } from "./Modals";
import { PaneMenu } from "./PaneMenu";
import { ResizeEdges } from "./ResizeEdges";
import { TerminalArea } from "./TerminalArea";
import { TitleBar } from "./TitleBar";
import { UpdateDialog } from "../update/UpdateDialog";
import { startUpdateSchedule } from "../update/updateStore";
import { Toasts } from "./Toasts";

/** The web view's own menu is suppressed except where text can be edited or selected. */
function suppressContextMenu(event: MouseEvent): void {
  const target = event.target as HTMLElement | null;
  if (target?.closest("input, textarea, [contenteditable], .selectable")) return;
  event.preventDefault();
}

export function App() {
  // Side panels appear once the window's start-up is done.
  const ready = useApp((s) => s.ready);
  const connections = useApp((s) => s.settings.panels.connections);
  const ai = useApp((s) => s.settings.panels.ai && s.settings.ai.enabled);
  // The Connections edge tab has a strip of its own: no terminal column lies under it.
  const edgeTab = useApp((s) => s.ready && s.settings.connections.edgeTab && !s.settings.panels.connections);
  useEffect(() => {
    window.addEventListener("contextmenu", suppressContextMenu);
    return () => window.removeEventListener("contextmenu", suppressContextMenu);
  }, []);
  // The update schedule starts once the window is up.
  useEffect(() => {
    if (ready) void startUpdateSchedule();
  }, [ready]);
  return (
    <div className="app" data-testid="app">
      <TitleBar />
      <div className={`workspace${edgeTab ? " with-edge-tab" : ""}`}>
        {ready && connections && <ConnectionsPanel />}
        <TerminalArea />
        {ready && ai && <AiPanel />}
        {ready && <ConnectionsEdgeTab />}
        {ready && <AiEdgeTab />}
      </div>
      <PaneMenu />
      <ConnectionMenu />
      <Modals />
      <UpdateDialog />
      <Toasts />
      <ResizeEdges />
    </div>
  );
}
