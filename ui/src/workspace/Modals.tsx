import { Palette } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef } from "react";
import { desktopPlatform } from "../bridge";
import { platformTexts } from "../core/platform";
import { appearanceChoice, restoreAppearance, sameAppearance, type AppearanceChoice } from "../themes/themeChoice";
import { CommandPalette, buildPaletteItems } from "../keymap";
import { ThemeDialog } from "../themes/ThemeDialog";
import { selectedTheme } from "../themes/derive";
import { updateSettings } from "../store/settings";
import { getState, setState, useApp } from "../store/store";
import { runAction } from "./actions";
import { syncNow } from "../cloud/cloudActions";
import { ConnectionEditor } from "../connections/ConnectionEditor";
import { PassphraseDialog } from "../connections/PassphraseDialog";
import { DialogFrame } from "./DialogFrame";
import { SettingsDialog } from "../settings/SettingsDialog";
import { activateTab, closeModal, openConnection, openProfileTab, openSettings, paneTitle } from "./workspace";
import { checkForUpdates, updateStore } from "../update/updateStore";

/** The palette's items from the window's state at this moment. */
export function currentPaletteItems() {
  const { settings, systemDark, profiles, vault, tabs, cloud } = getState();
  return buildPaletteItems(
    {
      themeIsDark: selectedTheme(settings, systemDark).isDark,
      appearanceMode: settings.appearance.mode,
      restoreSession: settings.terminal.restoreSession,
      profiles,
      connections: (vault?.connections ?? []).map((c) => ({ id: c.id, name: c.name ?? "", host: c.host ?? "", user: c.user })),
      tabs: tabs.map((t) => ({ id: t.id, title: paneTitle(t.focused) })),
      vaultState: vault?.state ?? null,
      cloudSignedIn: cloud?.signedIn ?? null,
      updatesConfigured: updateStore.getState().configured === true,
    },
    {
      runAction,
      setAppearanceMode: (mode) => updateSettings((d) => void (d.appearance.mode = mode)),
      setRestoreSession: (restore) => updateSettings((d) => void (d.terminal.restoreSession = restore)),
      openProfileTab: (id) => openProfileTab(id),
      openConnection: (id, where) => openConnection(id, where === "split" ? "split" : "tab"),
      activateTab,
      newConnection: () => setState({ modal: { kind: "connection", connection: null } }),
      vaultEncryption: () => openSettings("connections"),
      openShortcuts: () => openSettings("shortcuts"),
      cloudSync: () => openSettings("connections"),
      syncNow: () => void syncNow(),
      checkForUpdates: () => void checkForUpdates(true),
    },
  );
}

function PaletteDialog() {
  // Built when the palette opens and again only when the vault snapshot changes.
  const vault = useApp((s) => s.vault);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- vault is what triggers the rebuild, not an input
  const items = useMemo(() => currentPaletteItems(), [vault]);
  return (
    <DialogFrame label="Command palette" onClose={closeModal} top>
      <CommandPalette items={items} close={closeModal} />
    </DialogFrame>
  );
}

function Themes() {
  const settings = useApp((s) => s.settings);
  const systemDark = useApp((s) => s.systemDark);
  // The last deliberate choice (at first, what the dialog opened with). Escape, the backdrop and
  // the close button go back to it, so a theme only previewed with the arrow keys is not kept.
  const chosen = useRef<AppearanceChoice | null>(null);
  chosen.current ??= appearanceChoice(getState().settings);
  const commit = useCallback(() => {
    chosen.current = appearanceChoice(getState().settings);
  }, []);
  const cancel = useCallback(() => {
    const back = chosen.current;
    if (back && !sameAppearance(appearanceChoice(getState().settings), back)) {
      updateSettings((doc) => restoreAppearance(doc, back));
    }
    closeModal();
  }, []);
  return (
    <DialogFrame label="Themes" title="Theme" icon={<Palette size={16} aria-hidden="true" />} onClose={cancel}>
      <ThemeDialog
        settings={settings}
        systemDark={systemDark}
        updateSettings={updateSettings}
        close={closeModal}
        commit={commit}
        systemLabel={platformTexts(desktopPlatform()).matchSystem}
      />
    </DialogFrame>
  );
}

const DRAWN = new Set(["settings", "palette", "themes", "connection", "passphrase"]);

/** The open dialog, if any. Dialogs of other areas plug in here as they arrive. */
export function Modals() {
  const modal = useApp((s) => s.modal);
  const kind = modal?.kind ?? null;
  // A dialog this build cannot draw must not stay open unseen: it would hold back every shortcut.
  const undrawn = kind !== null && !DRAWN.has(kind);
  useEffect(() => {
    if (undrawn) setState({ modal: null });
  }, [undrawn]);
  if (kind === "palette") return <PaletteDialog />;
  if (kind === "themes") return <Themes />;
  // Keyed by the modal itself: a new request starts a fresh form, a vault change does not.
  if (modal?.kind === "connection") return <ConnectionEditor key={modal.connection?.id ?? "new"} connection={modal.connection} />;
  if (modal?.kind === "passphrase") return <PassphraseDialog change={modal.change} />;
  // Keyed by the request: asking for another page while the dialog is open starts it there.
  if (modal?.kind === "settings") return <SettingsDialog key={modal.section ?? ""} section={modal.section} />;
  return null;
}
