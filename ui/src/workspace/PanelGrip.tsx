import { useState, type MouseEvent as ReactMouseEvent, type RefObject } from "react";

export interface PanelGripProps {
  panel: RefObject<HTMLElement | null>;
  /** The panel's edge the width is measured from: the one away from the grip. */
  anchor: "left" | "right";
  /** The width a drag asks for, within the panel's bounds, from the pointer and the anchor edge. */
  widthAt: (pointerX: number, anchorX: number) => number;
  /** While dragging, the width to show; null when the drag ends. */
  onWidth: (width: number | null) => void;
  /** Called once on release with the last width, to be saved. */
  onSave: (width: number) => void;
  className: string;
  testId: string;
}

/**
 * A side panel's grip: the width follows the pointer and is saved on release.
 * Mouse events, not pointer events: the web view does not send a pointerdown for every press.
 */
export function PanelGrip({ panel, anchor, widthAt, onWidth, onSave, className, testId }: PanelGripProps) {
  const [dragging, setDragging] = useState(false);
  const onMouseDown = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (event.button !== 0 || !panel.current) return;
    event.preventDefault();
    const anchorX = panel.current.getBoundingClientRect()[anchor];
    let width: number | null = null;
    setDragging(true);
    const move = (e: MouseEvent) => {
      width = widthAt(e.clientX, anchorX);
      onWidth(width);
    };
    const up = () => {
      setDragging(false);
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
      if (width !== null) onSave(width);
      onWidth(null);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  };
  return <div className={`${className}${dragging ? " dragging" : ""}`} data-testid={testId} onMouseDown={onMouseDown} />;
}
