import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { currentWindow } from "../bridge";

const EDGE = 8;

/** An open menu is never covered by the tooltip of the element that opened it. */
export function useNoTooltipOver(): void {
  useEffect(() => {
    currentWindow()
      .hideTooltip()
      .catch(() => {});
  }, []);
}

export interface MenuBoxProps {
  /** Where the pointer was. */
  x: number;
  y: number;
  onClose: () => void;
  testId: string;
  children: ReactNode;
}

/**
 * The frame shared by the right-click menus: laid out unseen first, then placed at the pointer
 * and moved left and up to keep 8 px from the window's edges. It closes on a press outside it,
 * on Escape and when the window loses focus.
 */
export function MenuBox({ x, y, onClose, testId, children }: MenuBoxProps) {
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  const [pos, setPos] = useState<{ x: number; y: number } | null>(null);
  useNoTooltipOver();

  useLayoutEffect(() => {
    if (!box.current) return;
    const r = box.current.getBoundingClientRect();
    setPos({
      x: Math.max(EDGE, Math.min(x, window.innerWidth - r.width - EDGE)),
      y: Math.max(EDGE, Math.min(y, window.innerHeight - r.height - EDGE)),
    });
  }, [x, y]);

  useEffect(() => {
    const shut = () => close.current();
    const onDown = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) shut();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") shut();
    };
    window.addEventListener("mousedown", onDown, true);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("blur", shut);
    return () => {
      window.removeEventListener("mousedown", onDown, true);
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("blur", shut);
    };
  }, []);

  return (
    <div
      ref={box}
      className="context-menu"
      data-testid={testId}
      role="menu"
      style={{ left: pos?.x ?? x, top: pos?.y ?? y, visibility: pos ? "visible" : "hidden" }}
    >
      {children}
    </div>
  );
}
