import { useEffect, useRef } from "react";
import { AppWindow, Settings } from "lucide-react";
import { PaletteIconView, formatKeys, iconForKind, shortcutKeys } from "../keymap";
import { useApp } from "../store/store";
import { useNoTooltipOver } from "./MenuBox";
import { connectionLabel, recentConnections } from "./newTabMenu";
import { openConnection, openNewWindow, openProfileTab, openSettings } from "./workspace";

export interface NewTabMenuProps {
  anchor: DOMRect;
  onClose: () => void;
}

/** Profiles, recent connections, a new window and the settings, below the chevron. */
export function NewTabMenu({ anchor, onClose }: NewTabMenuProps) {
  const profiles = useApp((s) => s.profiles);
  const connections = useApp((s) => s.vault?.connections);
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useNoTooltipOver();

  useEffect(() => {
    const onDown = (event: MouseEvent) => {
      const target = event.target as Element;
      if (box.current?.contains(target) || target.closest?.("[data-testid=new-tab-menu-button]")) return;
      close.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        close.current();
      }
    };
    window.addEventListener("mousedown", onDown, true);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("mousedown", onDown, true);
      window.removeEventListener("keydown", onKey, true);
    };
  }, []);

  const run = (fn: () => void) => () => {
    close.current();
    fn();
  };
  const recent = recentConnections(connections ?? []);

  return (
    <div ref={box} className="context-menu new-tab-menu" role="menu" data-testid="new-tab-menu" style={{ left: anchor.left, top: anchor.bottom + 4 }}>
      {profiles.map((p) => (
        <button key={p.id} role="menuitem" data-testid="new-tab-profile" onClick={run(() => openProfileTab(p.id))}>
          <span className="menu-label">
            <PaletteIconView icon={iconForKind(p.kind)} size={14} />
            {p.name}
          </span>
        </button>
      ))}
      {recent.length > 0 && (
        <>
          <hr />
          <div className="menu-heading">Connections</div>
          {recent.map((c) => (
            <button key={c.id} role="menuitem" data-testid="new-tab-connection" onClick={run(() => openConnection(c.id))}>
              <span className="menu-label">
                <PaletteIconView icon="server" size={14} />
                {connectionLabel(c)}
              </span>
            </button>
          ))}
        </>
      )}
      <hr />
      <button role="menuitem" onClick={run(() => void openNewWindow())}>
        <span className="menu-label">
          <AppWindow size={14} />
          New window
        </span>
        <span className="keys">{formatKeys(shortcutKeys("newWindow"))}</span>
      </button>
      <button role="menuitem" data-testid="new-tab-settings" onClick={run(() => openSettings("terminal"))}>
        <span className="menu-label">
          <Settings size={14} />
          Settings
        </span>
        <span className="keys">{formatKeys(shortcutKeys("settings"))}</span>
      </button>
    </div>
  );
}
