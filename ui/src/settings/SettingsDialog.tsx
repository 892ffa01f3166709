// The settings dialog: a navigation column of pages and the chosen page. Every control writes
// through the settings update the moment it changes; the dialog keeps no copy of the settings.
import { Bot, Info, Keyboard, Network, Palette, Settings, SquareTerminal, X, type LucideIcon } from "lucide-react";
import { useState, type ReactNode } from "react";
import { DialogFrame } from "../workspace/DialogFrame";
import { closeModal } from "../workspace/workspace";
import { AboutPage } from "./AboutPage";
import { AiPage } from "./AiPage";
import { AppearancePage } from "./AppearancePage";
import { ConnectionsPage } from "./ConnectionsPage";
import { GeneralPage } from "./GeneralPage";
import { SETTINGS_PAGES, initialPage, pageLabel, type SettingsPageId } from "./pages";
import { ShortcutsPage } from "./ShortcutsPage";
import { TerminalPage } from "./TerminalPage";
import "./settings.css";

const ICONS: Record<SettingsPageId, LucideIcon> = {
  general: Settings,
  appearance: Palette,
  terminal: SquareTerminal,
  ai: Bot,
  connections: Network,
  shortcuts: Keyboard,
  about: Info,
};

function pageContent(page: SettingsPageId): ReactNode {
  switch (page) {
    case "general": return <GeneralPage />;
    case "appearance": return <AppearancePage />;
    case "terminal": return <TerminalPage />;
    case "ai": return <AiPage />;
    case "connections": return <ConnectionsPage />;
    case "shortcuts": return <ShortcutsPage />;
    case "about": return <AboutPage />;
  }
}

export function SettingsDialog({ section }: { section?: string }) {
  const [page, setPage] = useState(() => initialPage(section));
  return (
    <DialogFrame label="Settings" onClose={closeModal}>
      <div className="settings-dialog" data-testid="settings-dialog" data-page={page}>
        <nav className="settings-nav" aria-label="Settings pages">
          <div className="settings-nav-heading">Settings</div>
          {SETTINGS_PAGES.map(({ id, label }) => {
            const Icon = ICONS[id];
            return (
              <button
                key={id}
                type="button"
                className={id === page ? "settings-nav-item on" : "settings-nav-item"}
                aria-current={id === page ? "page" : undefined}
                data-testid={`settings-nav-${id}`}
                onClick={() => setPage(id)}
              >
                <Icon size={15} aria-hidden="true" />
                {label}
              </button>
            );
          })}
        </nav>
        <div className="settings-main">
          <div className="settings-main-header">
            <h2 className="settings-heading">{pageLabel(page)}</h2>
            <button type="button" className="dialog-close" title="Close (Esc)" aria-label="Close (Esc)" onClick={closeModal}>
              <X size={15} aria-hidden="true" />
            </button>
          </div>
          <div className="settings-page" data-testid={`settings-page-${page}`}>
            {pageContent(page)}
          </div>
        </div>
      </div>
    </DialogFrame>
  );
}
