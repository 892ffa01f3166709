import { writeClipboard } from "../bridge";
import type { Connection } from "../core/types";
import { setState, useApp } from "../store/store";
import { MenuBox } from "../workspace/MenuBox";
import { focusPaneAgain, openConnection } from "../workspace/workspace";
import { deleteConnection } from "./flows";
import { sshCommandText } from "./sshCommand";

/** A connection row's right-click menu; shown only while the connection is in the vault. */
export function ConnectionMenu() {
  const menu = useApp((s) => s.contextMenu);
  const id = menu && "connection" in menu ? menu.connection : null;
  const connection = useApp((s) => (id === null ? undefined : s.vault?.connections.find((c) => c.id === id)));
  if (!menu || !connection) return null;
  return <Entries key={`${menu.x},${menu.y},${connection.id}`} x={menu.x} y={menu.y} c={connection} />;
}

function Entries({ x, y, c }: { x: number; y: number; c: Connection }) {
  // The keyboard goes back to the focused pane; a new tab, split or dialog takes it from there.
  const close = () => {
    setState({ contextMenu: null });
    focusPaneAgain();
  };
  const act = (fn: () => void) => () => {
    close();
    fn();
  };
  return (
    <MenuBox x={x} y={y} onClose={close} testId="connection-menu">
      <button role="menuitem" onClick={act(() => openConnection(c.id, "tab"))}>
        Connect in a new tab
      </button>
      <button role="menuitem" onClick={act(() => openConnection(c.id, "split"))}>
        Connect in a split
      </button>
      <hr />
      <button role="menuitem" onClick={act(() => setState({ modal: { kind: "connection", connection: c } }))}>
        Edit…
      </button>
      <button role="menuitem" onClick={act(() => void writeClipboard(sshCommandText(c)).catch(() => {}))}>
        Copy ssh command
      </button>
      <button role="menuitem" onClick={act(() => void deleteConnection(c))}>
        Delete…
      </button>
    </MenuBox>
  );
}
