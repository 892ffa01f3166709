import { describe, expect, it } from "vitest";
import { defaultSettings, normalizeSettings, type SettingsDocument } from "../core/settings";
import {
  emulatorOptions,
  emulatorTheme,
  fontFamilyList,
  selectedTheme,
  sessionEnvironment,
  uiColorVariables,
} from "./derive";
import { resolveTheme } from "./table";

// The test runner turns style sheets into empty modules, so read the file itself.
type NodeFs = { readFileSync(path: URL, encoding: "utf8"): string };
const nodeProcess = (globalThis as unknown as { process: { getBuiltinModule(name: string): unknown } }).process;
const baseCss = (nodeProcess.getBuiltinModule("node:fs") as NodeFs).readFileSync(new URL("./base.css", import.meta.url), "utf8");

function settings(change: (doc: SettingsDocument) => void = () => {}): SettingsDocument {
  const doc = structuredClone<SettingsDocument>(defaultSettings);
  change(doc);
  return normalizeSettings(doc);
}

describe("emulatorTheme", () => {
  it("maps a scheme to the emulator's colours at an opacity", () => {
    expect(emulatorTheme(resolveTheme("Catppuccin Mocha"), 0.94)).toEqual({
      background: "#1e1e2ef0",
      foreground: "#cdd6f4",
      cursor: "#f5e0dc",
      cursorAccent: "#1e1e2e",
      selectionBackground: "#f5e0dc73",
      selectionInactiveBackground: "#f5e0dc40",
      black: "#45475a",
      red: "#f38ba8",
      green: "#a6e3a1",
      yellow: "#f9e2af",
      blue: "#89b4fa",
      magenta: "#f5c2e7",
      cyan: "#94e2d5",
      white: "#bac2de",
      brightBlack: "#585b70",
      brightRed: "#f7aec2",
      brightGreen: "#c2ecbf",
      brightYellow: "#fcd682",
      brightBlue: "#aeccfc",
      brightMagenta: "#f398da",
      brightCyan: "#b1eae1",
      brightWhite: "#a6adc8",
      scrollbarSliderBackground: "#cdd6f42e",
      scrollbarSliderHoverBackground: "#cdd6f44d",
      scrollbarSliderActiveBackground: "#cdd6f46b",
    });
    expect(emulatorTheme(resolveTheme("Catppuccin Mocha"), 1).background).toBe("#1e1e2e");
  });
});

describe("uiColorVariables", () => {
  it("gives the light-scheme values for Catppuccin Latte", () => {
    expect(uiColorVariables(resolveTheme("Catppuccin Latte"), 0.5)).toEqual({
      "--bg": "#eff1f5",
      "--fg": "#4c4f69",
      "--term-bg": "#eff1f580",
      "--chrome": "#f5f6f9c7",
      "--panel": "#e9ebf0e6",
      "--raised": "#e7e9ee",
      "--raised-2": "#e0e2e8",
      "--hover": "#4c4f6914",
      "--active": "#4c4f6924",
      "--border": "#4c4f6924",
      "--border-strong": "#4c4f6938",
      "--muted": "#8a8d9e",
      "--faint": "#abadba",
      "--accent": "#0b9e72",
      "--accent-soft": "#0b9e7229",
      "--accent-fg": "#ffffff",
      "--warn": "#df8e1d",
      "--danger": "#d20f39",
      "--link": "#1e66f5",
      "--code-bg": "#e8ebefe6",
      "--shadow": "rgba(30,30,60,0.18)",
      "color-scheme": "light",
    });
  });

  it("is what the style sheet holds before the first theme is applied", () => {
    const declared = Object.fromEntries(
      [...baseCss.matchAll(/^\s*(--[a-z0-9-]+|color-scheme):\s*([^;]+);/gm)].map((m) => [m[1], m[2].trim()]),
    );
    for (const [name, value] of Object.entries(uiColorVariables(resolveTheme("Catppuccin Mocha"), 0.94))) {
      expect(declared[name], name).toBe(value);
    }
  });

  it("never lets the side panels drop below 0.9 alpha", () => {
    expect(uiColorVariables(resolveTheme("Catppuccin Mocha"), 0.5)["--panel"]).toBe("#242435e6");
    expect(uiColorVariables(resolveTheme("Catppuccin Mocha"), 1)["--panel"]).toBe("#242435");
  });
});

describe("fontFamilyList", () => {
  it.each([
    ["Cascadia Code", '"Orvane Hebrew", "Cascadia Code", "Orvane Mono", "Cascadia Mono", Consolas, "DejaVu Sans Mono", monospace'],
    ["", '"Orvane Hebrew", "Orvane Mono", "Cascadia Mono", Consolas, "DejaVu Sans Mono", monospace'],
    ["   ", '"Orvane Hebrew", "Orvane Mono", "Cascadia Mono", Consolas, "DejaVu Sans Mono", monospace'],
    ['  "Fira Code" ', '"Orvane Hebrew", "Fira Code", "Orvane Mono", "Cascadia Mono", Consolas, "DejaVu Sans Mono", monospace'],
    ['Evil", serif, "x', '"Orvane Hebrew", "Evil, serif, x", "Orvane Mono", "Cascadia Mono", Consolas, "DejaVu Sans Mono", monospace'],
  ])("%j", (family, expected) => {
    expect(fontFamilyList(family)).toBe(expected);
  });
});

describe("selectedTheme", () => {
  it.each<[string, boolean, string]>([
    ["dark", false, "Catppuccin Mocha"],
    ["light", true, "Catppuccin Latte"],
    ["system", true, "Catppuccin Mocha"],
    ["system", false, "Catppuccin Latte"],
    ["sepia", true, "Catppuccin Latte"],
  ])("mode %s with system dark %s", (mode, systemDark, expected) => {
    const doc = settings((d) => {
      d.appearance.mode = mode;
      d.appearance.darkTheme = "Catppuccin Mocha";
      d.appearance.lightTheme = "Catppuccin Latte";
    });
    expect(selectedTheme(doc, systemDark).name).toBe(expected);
  });
});

describe("emulatorOptions and sessionEnvironment", () => {
  const doc = settings((d) => {
    d.font.family = "Hack";
    d.font.size = 16;
    d.font.lineHeight = 1.3;
    d.terminal.cursorStyle = "block";
    d.terminal.cursorBlink = false;
    d.terminal.scrollback = 5000;
    d.terminal.rightClick = "paste";
    d.terminal.copyOnSelect = true;
    d.connections.keepAlive = false;
    d.appearance.opacity = 0.8;
    d.appearance.mode = "dark";
  });

  it("builds the emulator options from the settings", () => {
    const theme = resolveTheme("Catppuccin Mocha");
    expect(emulatorOptions(doc, theme)).toEqual({
      fontFamily: fontFamilyList("Hack"),
      fontSize: 16,
      lineHeight: 1.3,
      fontWeight: "normal",
      fontWeightBold: "bold",
      cursorStyle: "block",
      cursorBlink: false,
      cursorInactiveStyle: "outline",
      scrollback: 5000,
      theme: emulatorTheme(theme, 0.8),
      minimumContrastRatio: 1,
      drawBoldTextInBrightColors: true,
      smoothScrollDuration: 0,
    });
  });

  it.each<[{ windowsBuild?: number | null } | null, number]>([
    [null, 22621],
    [{}, 22621],
    [{ windowsBuild: 26100 }, 26100],
  ])("takes the Windows build from %j", (appInfo, build) => {
    const env = sessionEnvironment({ settings: doc, systemDark: false, appInfo });
    expect(env.windowsBuild).toBe(build);
    expect(env).toMatchObject({ keepAlive: false, rightClick: "paste", copyOnSelect: true });
    expect(env.options.theme.background).toBe("#1e1e2ecc");
  });

  it("marks table shortcuts as the window's keys", () => {
    const env = sessionEnvironment({ settings: doc, systemDark: false, appInfo: null });
    const event = (code: string, init: Partial<KeyboardEvent>) =>
      ({ type: "keydown", key: "", code, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...init }) as KeyboardEvent;
    expect(env.isAppShortcut(event("KeyT", { ctrlKey: true, shiftKey: true }))).toBe(true);
    expect(env.isAppShortcut(event("KeyC", { ctrlKey: true }))).toBe(false);
  });
});
