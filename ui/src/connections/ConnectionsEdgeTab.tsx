import { Network } from "lucide-react";
import { withShortcut } from "../keymap";
import { useApp } from "../store/store";
import { togglePanel } from "../workspace/workspace";
import "./connections.css";

/** The tab on the terminal area's left edge that brings the hidden panel back. */
export function ConnectionsEdgeTab() {
  const shown = useApp((s) => s.settings.connections.edgeTab && !s.settings.panels.connections);
  if (!shown) return null;
  const title = withShortcut("Connections", "toggleConnections");
  return (
    <button type="button" className="edge-tab left" title={title} aria-label={title} data-testid="connections-edge-tab" onClick={() => togglePanel("connections", true)}>
      <Network size={13} aria-hidden="true" />
    </button>
  );
}
