// The settings dialog's pages, in the order the navigation column lists them.

export const SETTINGS_PAGES = [
  { id: "general", label: "General" },
  { id: "appearance", label: "Appearance" },
  { id: "terminal", label: "Terminal" },
  { id: "ai", label: "AI" },
  { id: "connections", label: "Connections & sync" },
  { id: "shortcuts", label: "Shortcuts" },
  { id: "about", label: "About" },
] as const;

export type SettingsPageId = (typeof SETTINGS_PAGES)[number]["id"];

/** The page the dialog opens at: the requested one when it exists, else General. */
export function initialPage(section: string | undefined): SettingsPageId {
  return SETTINGS_PAGES.find((page) => page.id === section)?.id ?? "general";
}

export function pageLabel(id: SettingsPageId): string {
  return SETTINGS_PAGES.find((page) => page.id === id)!.label;
}
