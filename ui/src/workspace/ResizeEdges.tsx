import type { MouseEvent } from "react";
import { currentWindow, isPreview, type WindowEdge } from "../bridge";
import { useApp } from "../store/store";

const EDGES: WindowEdge[] = ["top", "bottom", "left", "right", "top-left", "top-right", "bottom-left", "bottom-right"];

/**
 * The window has no system frame: thin strips along its edges and corners start a resize drag on
 * a press. A maximized or fullscreen window has none, and neither has the page in a browser.
 */
export function ResizeEdges() {
  const framed = useApp((s) => !s.maximized && !s.fullscreen);
  if (!framed || isPreview()) return null;
  const press = (edge: WindowEdge) => (event: MouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    currentWindow().startResize(edge).catch(() => {});
  };
  return (
    <div className="resize-edges" aria-hidden="true">
      {EDGES.map((edge) => (
        <div key={edge} className={`resize-edge ${edge}`} data-testid="resize-edge" data-edge={edge} onMouseDown={press(edge)} />
      ))}
    </div>
  );
}
