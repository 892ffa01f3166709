import { explainInPanel } from "../ai/aiStore";
import { desktopPlatform, writeClipboard } from "../bridge";
import { platformTexts } from "../core/platform";
import { shortcutKeys } from "../keymap";
import { setState, useApp } from "../store/store";
import type { TerminalSession } from "../terminal/TerminalSession";
import { MenuBox } from "./MenuBox";
import { askClosePane, focusTerminal, pasteClipboard, restartFocused, session, splitFocusedPane } from "./workspace";

/** The pane's right-click menu. */
export function PaneMenu() {
  const menu = useApp((s) => s.contextMenu);
  if (!menu || !("session" in menu)) return null;
  const s = session(menu.session);
  if (!s) return null;
  return <PaneMenuEntries key={`${menu.x},${menu.y},${menu.session}`} x={menu.x} y={menu.y} s={s} />;
}

function PaneMenuEntries({ x, y, s }: { x: number; y: number; s: TerminalSession }) {
  const selection = s.selection();
  const aiEnabled = useApp((st) => st.settings.ai.enabled);
  // The keyboard goes back to the pane first; an entry that opens or focuses something else
  // (a split, the find bar, a dialog) takes it from there.
  const close = () => {
    setState({ contextMenu: null });
    focusTerminal(s.id);
  };
  const act = (fn: () => void) => () => {
    close();
    fn();
  };

  return (
    <MenuBox x={x} y={y} onClose={close} testId="pane-menu">
      <button role="menuitem" disabled={selection === ""} onClick={act(() => void writeClipboard(selection).catch(() => {}))}>
        Copy<span className="keys">Ctrl+C</span>
      </button>
      <button role="menuitem" onClick={act(() => pasteClipboard(s.id))}>
        Paste<span className="keys">{platformTexts(desktopPlatform()).pasteKeys}</span>
      </button>
      <button role="menuitem" onClick={act(() => setState({ findOpen: true }))}>
        Find…<span className="keys">{shortcutKeys("find")}</span>
      </button>
      {aiEnabled && (
        <button role="menuitem" data-testid="pane-menu-explain" onClick={act(explainInPanel)}>
          {selection !== "" ? "Explain selection with AI" : "Explain the screen with AI"}
          <span className="keys">{shortcutKeys("explainSelection")}</span>
        </button>
      )}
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
      <button role="menuitem" onClick={act(() => void askClosePane(s.id))}>
        Close pane<span className="keys">{shortcutKeys("closePane")}</span>
      </button>
    </MenuBox>
  );
}

