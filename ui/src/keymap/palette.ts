// Command palette: its items, text matching and ranking.
import { isActionAvailable } from "./availability";
import { ACTIONS } from "./shortcuts";

export type PaletteGroup = "Commands" | "New tab" | "Connections" | "Tabs";

/** Icon names (lucide naming); the palette component draws them. */
export type PaletteIcon =
  | "plus"
  | "history"
  | "app-window"
  | "x"
  | "copy"
  | "columns-2"
  | "rows-2"
  | "search"
  | "sparkles"
  | "network"
  | "rotate-ccw"
  | "settings"
  | "palette"
  | "zoom-in"
  | "keyboard"
  | "sun"
  | "moon"
  | "sun-moon"
  | "download"
  | "server"
  | "shield-check"
  | "globe"
  | "square-terminal"
  | "terminal"
  | "cloud"
  | "refresh-cw";

export interface PaletteItem {
  id: string;
  group: PaletteGroup;
  title: string;
  subtitle?: string;
  icon: PaletteIcon;
  keys?: string;
  /** Further words the item is found by (never shown), e.g. "font" for the text size. */
  keywords?: string;
  run: () => void;
}

const ACTION_ICONS: Record<string, PaletteIcon> = {
  newTab: "plus",
  newWindow: "app-window",
  closePane: "x",
  duplicateTab: "copy",
  splitRight: "columns-2",
  splitDown: "rows-2",
  find: "search",
  toggleAI: "sparkles",
  explainSelection: "sparkles",
  toggleConnections: "network",
  reconnect: "rotate-ccw",
  settings: "settings",
  themes: "palette",
  zoomIn: "zoom-in",
};

const ACTION_KEYWORDS: Record<string, string> = {
  zoomIn: "font size zoom larger",
  zoomOut: "font size zoom",
  zoomReset: "font size zoom default",
  themes: "colours colors appearance dark light",
  find: "search",
};

const APPEARANCE_KEYWORDS = "light dark mode theme appearance colours colors";

/**
 * Actions the palette does not list: tab jumps, the palette itself, and features this build
 * does not have yet.
 */
export function listedInPalette(action: string): boolean {
  return action !== "palette" && action !== "lastTab" && !/^tab[1-8]$/.test(action) && isActionAvailable(action);
}

/** Icon for a shell or session kind. */
export function iconForKind(kind: string | undefined): PaletteIcon {
  switch (kind) {
    case "ssh":
      return "server";
    case "wsl":
      return "globe";
    case "cmd":
      return "square-terminal";
    default:
      return "terminal";
  }
}

export interface PaletteConnection {
  id: string;
  name: string;
  host: string;
  user?: string;
}

/** "user@host", or the host alone without a user. */
export function connectionTarget(connection: Pick<PaletteConnection, "host" | "user">): string {
  return connection.user ? `${connection.user}@${connection.host}` : connection.host;
}

/** The trimmed name, or the target when the name is empty. */
export function connectionDisplayName(connection: PaletteConnection): string {
  const name = connection.name.trim();
  return name !== "" ? name : connectionTarget(connection);
}

export interface PaletteSources {
  /** Whether the theme in force is dark. */
  themeIsDark: boolean;
  /** The appearance mode setting ("system", "light" or "dark"). */
  appearanceMode?: string;
  /** Whether the window's tabs come back at the next start. */
  restoreSession?: boolean;
  profiles: ReadonlyArray<{ id: string; name: string; kind: string }>;
  /** Saved connections of the vault snapshot (empty without one). */
  connections: readonly PaletteConnection[];
  /** The window's tabs in order, with their focused pane's title when it has one. */
  tabs: ReadonlyArray<{ id: string; title?: string | null }>;
  /** The vault's state, when the window has its snapshot. */
  vaultState?: "open" | "locked" | "unlocked" | null;
  /** Whether the cloud account is signed in; null while the window has no cloud state. */
  cloudSignedIn?: boolean | null;
  /** Whether this build has an update feed to check. */
  updatesConfigured?: boolean;
}

export interface PaletteOperations {
  runAction: (action: string) => void;
  setAppearanceMode: (mode: "system" | "light" | "dark") => void;
  setRestoreSession?: (restore: boolean) => void;
  openProfileTab: (profileId: string) => void;
  openConnection: (connectionId: string, where?: "split") => void;
  activateTab: (tabId: string) => void;
  /** Opens the connection editor for a new connection. */
  newConnection?: () => void;
  /** Shows the vault encryption card. */
  vaultEncryption?: () => void;
  /** Shows the list of keyboard shortcuts. */
  openShortcuts?: () => void;
  /** Shows the cloud sync card. */
  cloudSync?: () => void;
  /** Downloads the cloud copy now (or uploads when the cloud has none). */
  syncNow?: () => void;
  /** Checks for updates now, with feedback. */
  checkForUpdates?: () => void;
}

/** The palette's items in build order: commands, new-tab profiles, connections, tabs. */
export function buildPaletteItems(sources: PaletteSources, ops: PaletteOperations): PaletteItem[] {
  const items: PaletteItem[] = [];
  for (const entry of ACTIONS) {
    if (!listedInPalette(entry.action)) continue;
    items.push({
      id: `action:${entry.action}`,
      group: "Commands",
      title: entry.label,
      icon: ACTION_ICONS[entry.action] ?? "keyboard",
      keys: entry.keys,
      keywords: ACTION_KEYWORDS[entry.action],
      run: () => ops.runAction(entry.action),
    });
  }
  items.push({
    id: "toggle-dark",
    group: "Commands",
    title: sources.themeIsDark ? "Switch to light mode" : "Switch to dark mode",
    icon: sources.themeIsDark ? "sun" : "moon",
    keywords: APPEARANCE_KEYWORDS,
    run: () => ops.setAppearanceMode(sources.themeIsDark ? "light" : "dark"),
  });
  if (ops.openShortcuts) {
    items.push({
      id: "shortcuts",
      group: "Commands",
      title: "Keyboard shortcuts",
      icon: "keyboard",
      keywords: "keys keymap hotkeys bindings",
      run: ops.openShortcuts,
    });
  }
  if (sources.appearanceMode !== undefined && sources.appearanceMode !== "system") {
    items.push({
      id: "mode-system",
      group: "Commands",
      title: "Match the system's light or dark mode",
      icon: "sun-moon",
      keywords: APPEARANCE_KEYWORDS,
      run: () => ops.setAppearanceMode("system"),
    });
  }
  const setRestoreSession = ops.setRestoreSession;
  if (sources.restoreSession !== undefined && setRestoreSession) {
    const restore = sources.restoreSession;
    items.push({
      id: "restore-session",
      group: "Commands",
      title: restore ? "Start with a fresh tab next time" : "Reopen these tabs at the next start",
      icon: "history",
      keywords: "session restore reopen tabs start-up startup folders",
      run: () => setRestoreSession(!restore),
    });
  }
  const { newConnection, vaultEncryption } = ops;
  if (newConnection && sources.vaultState && sources.vaultState !== "locked") {
    items.push({
      id: "new-connection",
      group: "Commands",
      title: "New connection",
      icon: "plus",
      keywords: "ssh server host save add connection",
      run: newConnection,
    });
  }
  if (vaultEncryption && sources.vaultState) {
    items.push({
      id: "vault-encryption",
      group: "Commands",
      title: "Vault encryption",
      icon: "shield-check",
      keywords: "passphrase encrypt lock unlock connections vault",
      run: vaultEncryption,
    });
  }
  const { cloudSync, syncNow } = ops;
  const signedIn = sources.cloudSignedIn;
  if (cloudSync && signedIn !== undefined && signedIn !== null) {
    items.push({
      id: "cloud-sync",
      group: "Commands",
      title: signedIn ? "Cloud sync" : "Set up cloud sync",
      icon: "cloud",
      keywords: "cloud sync sign in account google apple devices",
      run: cloudSync,
    });
  }
  if (syncNow && signedIn === true) {
    items.push({
      id: "sync-now",
      group: "Commands",
      title: "Sync connections now",
      icon: "refresh-cw",
      keywords: "cloud sync upload download",
      run: syncNow,
    });
  }
  if (ops.checkForUpdates && sources.updatesConfigured) {
    items.push({
      id: "updates",
      group: "Commands",
      title: "Check for updates",
      icon: "rotate-ccw",
      keywords: "update upgrade new version release",
      run: ops.checkForUpdates,
    });
  }
  for (const profile of sources.profiles) {
    items.push({
      id: `profile:${profile.id}`,
      group: "New tab",
      title: `New tab: ${profile.name}`,
      icon: iconForKind(profile.kind),
      run: () => ops.openProfileTab(profile.id),
    });
  }
  for (const connection of sources.connections) {
    const name = connectionDisplayName(connection);
    const subtitle = connectionTarget(connection);
    items.push({
      id: `connect:${connection.id}`,
      group: "Connections",
      title: `Connect: ${name}`,
      subtitle,
      icon: "server",
      keywords: "ssh",
      run: () => ops.openConnection(connection.id),
    });
    items.push({
      id: `split:${connection.id}`,
      group: "Connections",
      title: `Connect in a split: ${name}`,
      subtitle,
      icon: "columns-2",
      keywords: "ssh",
      run: () => ops.openConnection(connection.id, "split"),
    });
  }
  sources.tabs.forEach((tab, index) => {
    items.push({
      id: `tab:${tab.id}`,
      group: "Tabs",
      title: `Go to tab ${index + 1}: ${tab.title || "Terminal"}`,
      icon: "terminal",
      run: () => ops.activateTab(tab.id),
    });
  });
  return items;
}

export interface TextMatch {
  score: number;
  /** Indexes (UTF-16 units) of the marked characters, ascending. */
  marks: number[];
}

function lowerUnits(text: string): string {
  // Lower-case unit by unit so that positions stay those of the original text.
  let out = "";
  for (const unit of text) {
    const lower = unit.toLowerCase();
    out += lower.length === unit.length ? lower : unit;
  }
  return out;
}

/**
 * Case-insensitive match of a query against a text: 0 for a prefix, 1 + i/100 for a substring
 * at i, 10 + gaps for an in-order subsequence, null when the query's characters are not all there.
 */
export function matchScore(text: string, query: string): TextMatch | null {
  if (query === "") return { score: 0, marks: [] };
  const haystack = lowerUnits(text);
  const needle = lowerUnits(query);
  const at = haystack.indexOf(needle);
  if (at >= 0) {
    return {
      score: at === 0 ? 0 : 1 + at / 100,
      marks: Array.from({ length: needle.length }, (_, k) => at + k),
    };
  }
  const marks: number[] = [];
  let previous = -1;
  let gaps = 0;
  for (let k = 0; k < needle.length; k++) {
    const found = haystack.indexOf(needle[k], previous + 1);
    if (found < 0) return null;
    if (found !== previous + 1) gaps++;
    marks.push(found);
    previous = found;
  }
  return { score: 10 + gaps, marks };
}

export interface RankedItem {
  item: PaletteItem;
  score: number;
  /** Which text matched: the title, the subtitle when the title did not, or the hidden keywords. */
  field: "title" | "subtitle" | "keywords";
  marks: number[];
}

/** Keyword hits rank after title and subtitle substrings but before any scattered match. */
const KEYWORD_SCORE = 2;

/** A keyword hit: the query as a substring of the keywords (no scattered letters). */
function keywordScore(keywords: string | undefined, query: string): number | null {
  if (keywords === undefined || query === "") return null;
  const at = lowerUnits(keywords).indexOf(lowerUnits(query));
  return at < 0 ? null : KEYWORD_SCORE + at / 1000;
}

/** One item against the query: its title, else its subtitle; its keywords when they do better. */
function rankOne(item: PaletteItem, query: string): RankedItem | null {
  let best: RankedItem | null = null;
  const onTitle = matchScore(item.title, query);
  if (onTitle) best = { item, score: onTitle.score, field: "title", marks: onTitle.marks };
  else if (item.subtitle !== undefined) {
    const onSubtitle = matchScore(item.subtitle, query);
    if (onSubtitle) best = { item, score: onSubtitle.score, field: "subtitle", marks: onSubtitle.marks };
  }
  const onKeywords = keywordScore(item.keywords, query);
  if (onKeywords !== null && (best === null || onKeywords < best.score)) {
    best = { item, score: onKeywords, field: "keywords", marks: [] };
  }
  return best;
}

/** Most rows shown for a non-empty query. */
export const PALETTE_RESULT_LIMIT = 60;

/** Filters and ranks the items for a query (trimmed here); equal scores keep build order. */
export function rankPaletteItems(items: readonly PaletteItem[], rawQuery: string): RankedItem[] {
  const query = rawQuery.trim();
  const ranked: RankedItem[] = [];
  for (const item of items) {
    const row = rankOne(item, query);
    if (row) ranked.push(row);
  }
  // Array.prototype.sort is stable, so equal scores stay in build order.
  ranked.sort((a, b) => a.score - b.score);
  return query === "" ? ranked : ranked.slice(0, PALETTE_RESULT_LIMIT);
}

/** Splits a text into runs of marked and unmarked characters, for emphasis. */
export function markedRuns(text: string, marks: readonly number[]): Array<{ text: string; marked: boolean }> {
  const marked = new Set(marks);
  const runs: Array<{ text: string; marked: boolean }> = [];
  for (let i = 0; i < text.length; i++) {
    const isMarked = marked.has(i);
    const last = runs[runs.length - 1];
    if (last && last.marked === isMarked) last.text += text[i];
    else runs.push({ text: text[i], marked: isMarked });
  }
  return runs;
}

/** Whether a row shows a group header: empty query, and the first of a run of one group. */
export function showsGroupHeader(rows: readonly RankedItem[], index: number, query: string): boolean {
  if (query.trim() !== "") return false;
  return index === 0 || rows[index - 1].item.group !== rows[index].item.group;
}
