import { useEffect } from "react";
import { Modals } from "./Modals";
import { PaneMenu } from "./PaneMenu";
import { TerminalArea } from "./TerminalArea";
import { TitleBar } from "./TitleBar";
import { Toasts } from "./Toasts";

/** The web view's own menu is suppressed except where text can be edited or selected. */
function suppressContextMenu(event: MouseEvent): void {
  const target = event.target as HTMLElement | null;
  if (target?.closest("input, textarea, [contenteditable], .selectable")) return;
  event.preventDefault();
}

export function App() {
  useEffect(() => {
    window.addEventListener("contextmenu", suppressContextMenu);
    return () => window.removeEventListener("contextmenu", suppressContextMenu);
  }, []);
  return (
    <div className="app" data-testid="app">
      <TitleBar />
      <div className="workspace">
        <TerminalArea />
      </div>
      <PaneMenu />
      <Modals />
      <Toasts />
    </div>
  );
}
