export { isActionAvailable, unavailableText } from "./availability";
export {
  ACTIONS,
  actionEntry,
  actionTable,
  chordMatches,
  formatKeys,
  keyNameCodes,
  matchShortcut,
  parseChord,
  parseChords,
  shortcutKeys,
  withShortcut,
  type ActionEntry,
  type KeyChord,
  type KeyEventLike,
} from "./shortcuts";
export {
  ACTIONS_IN_DIALOGS,
  createWindowKeyHandler,
  installWindowKeyHandler,
  isWebViewAccelerator,
  takenAsShortcut,
  type WindowKeyHandlerOptions,
} from "./windowKeys";
export {
  PALETTE_RESULT_LIMIT,
  buildPaletteItems,
  connectionDisplayName,
  connectionTarget,
  iconForKind,
  listedInPalette,
  markedRuns,
  matchScore,
  rankPaletteItems,
  showsGroupHeader,
  type PaletteConnection,
  type PaletteGroup,
  type PaletteIcon,
  type PaletteItem,
  type PaletteOperations,
  type PaletteSources,
  type RankedItem,
  type TextMatch,
} from "./palette";
export { CommandPalette, PALETTE_PLACEHOLDER, type CommandPaletteProps } from "./CommandPalette";
export { KeyCaps } from "./KeyCaps";
export { PaletteIconView } from "./icons";
