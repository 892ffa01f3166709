export { DARK_LUMINANCE_LIMIT, mixColors, relativeLuminance, withAlpha } from "./colors";
export {
  DEFAULT_DARK_THEME,
  DEFAULT_LIGHT_THEME,
  THEME_TABLE_SOURCE,
  hasTheme,
  parseThemeRow,
  resolveTheme,
  themeNames,
  themeTable,
  themesByDarkness,
} from "./table";
export {
  ACCENT_DARK,
  ACCENT_LIGHT,
  DEFAULT_WINDOWS_BUILD,
  emulatorOptions,
  emulatorTheme,
  fontFamilyList,
  isAppShortcut,
  prefersDarkList,
  selectedTheme,
  sessionEnvironment,
  uiColorVariables,
  type AppearanceState,
} from "./derive";
export {
  appearanceSignature,
  applyColorVariables,
  createAppearanceApplier,
  type AppearanceDeps,
  type AppearanceTarget,
} from "./appearance";
export {
  DEFAULT_FONT_SIZE,
  MAX_FONT_SIZE,
  MIN_FONT_SIZE,
  WHEEL_ZOOM_INTERVAL_MS,
  createWheelZoomHandler,
  installWheelZoom,
  zoomText,
  zoomedFontSize,
  type FontSizeUpdater,
  type ZoomStep,
} from "./zoom";
export { DARK_SCHEME_QUERY, readSystemDark, watchSystemDark } from "./systemDark";
export { chooseTheme, filterThemeNames, steppedThemeName, type ThemeKind } from "./themeChoice";
export {
  HEBREW_FACE_NAME,
  SwatchStrip,
  ThemeDialog,
  ThemePreview,
  type ThemeDialogProps,
  type ThemeDialogSettings,
} from "./ThemeDialog";
export type {
  AppearanceMode,
  AppearanceSettings,
  EmulatorOptions,
  EmulatorTheme,
  SessionEnvironment,
  ThemeColors,
} from "./types";
