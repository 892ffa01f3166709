import { Sparkles } from "lucide-react";
import { withShortcut } from "../keymap";
import { useApp } from "../store/store";
import { togglePanel } from "../workspace/workspace";
import "./ai.css";

/** The tab on the terminal area's right edge that brings the hidden panel back. */
export function AiEdgeTab() {
  const shown = useApp((s) => s.settings.ai.enabled && s.settings.ai.edgeTab && !s.settings.panels.ai);
  if (!shown) return null;
  const title = withShortcut("Ask AI", "toggleAI");
  return (
    <button type="button" className="edge-tab right" title={title} aria-label={title} data-testid="ai-edge-tab" onClick={() => togglePanel("ai", true)}>
      <Sparkles size={13} aria-hidden="true" />
    </button>
  );
}
