import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { desktopPlatform, readClipboard, writeClipboard } from "../bridge";
import { platformTexts } from "../core/platform";
import { shortcutKeys } from "../keymap";
import { setState, useApp } from "../store/store";
import { closePane, restartFocused, session, splitFocusedPane } from "./workspace";

const EDGE = 8;

/** The pane's right-click menu. */
export function PaneMenu() {
  const menu = useApp((s) => s.contextMenu);
  const box = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ x: number; y: number } | null>(null);

  useLayoutEffect(() => {
    if (!menu || !box.current) {
      setPos(null);
      return;
    }
    const r = box.current.getBoundingClientRect();
    setPos({
      x: Math.max(EDGE, Math.min(menu.x, window.innerWidth - r.width - EDGE)),
      y: Math.max(EDGE, Math.min(menu.y, window.innerHeight - r.height - EDGE)),
    });
  }, [menu]);

  useEffect(() => {
    if (!menu) return;
    const close = () => setState({ contextMenu: null });
    const onDown = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    window.addEventListener("mousedown", onDown, true);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("blur", close);
    return () => {
      window.removeEventListener("mousedown", onDown, true);
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("blur", close);
    };
  }, [menu]);

  if (!menu || !("session" in menu)) return null;
  const s = session(menu.session);
  if (!s) return null;
  const selection = s.selection();
  const act = (fn: () => void) => () => {
    setState({ contextMenu: null });
    fn();
  };

  return (
    <div
      ref={box}
      className="context-menu"
      data-testid="pane-menu"
      role="menu"
      style={{ left: pos?.x ?? menu.x, top: pos?.y ?? menu.y, visibility: pos ? "visible" : "hidden" }}
    >
      <button role="menuitem" disabled={selection === ""} onClick={act(() => void writeClipboard(selection).catch(() => {}))}>
        Copy<span className="keys">Ctrl+C</span>
      </button>
      <button
        role="menuitem"
        onClick={act(() =>
          void readClipboard()
            .then((text) => {
              if (text !== "") s.paste(text);
            })
            .catch(() => {}),
        )}
      >
        Paste<span className="keys">{platformTexts(desktopPlatform()).pasteKeys}</span>
      </button>
      <button role="menuitem" onClick={act(() => setState({ findOpen: true }))}>
        Find…<span className="keys">{shortcutKeys("find")}</span>
      </button>
      <hr />
      <button role="menuitem" onClick={act(() => splitFocusedPane("row"))}>
        Split right<span className="keys">{shortcutKeys("splitRight")}</span>
      </button>
      <button role="menuitem" onClick={act(() => splitFocusedPane("column"))}>
        Split down<span className="keys">{shortcutKeys("splitDown")}</span>
      </button>
      <hr />
      <button role="menuitem" onClick={act(() => s.term.clear())}>
        Clear scrollback
      </button>
      <button role="menuitem" onClick={act(() => restartFocused())}>
        {s.isSsh ? "Reconnect" : "Restart"}
        <span className="keys">{shortcutKeys("reconnect")}</span>
      </button>
      <button role="menuitem" onClick={act(() => closePane(s.id))}>
        Close pane<span className="keys">{shortcutKeys("closePane")}</span>
      </button>
    </div>
  );
}

