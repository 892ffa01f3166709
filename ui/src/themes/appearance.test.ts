// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { defaultSettings, type SettingsDocument } from "../core/settings";
import { createAppearanceApplier, type AppearanceTarget } from "./appearance";
import type { AppearanceState } from "./derive";

function setup(setWindowTheme: (theme: "dark" | "light") => Promise<unknown> = () => Promise.resolve()) {
  const root = document.createElement("html");
  const state: AppearanceState & { settings: SettingsDocument } = {
    settings: structuredClone<SettingsDocument>(defaultSettings),
    systemDark: true,
    appInfo: null,
  };
  const session = { applyOptions: vi.fn<AppearanceTarget["applyOptions"]>() };
  const windowTheme = vi.fn(setWindowTheme);
  const apply = createAppearanceApplier({
    root,
    getState: () => state,
    sessions: () => [session],
    setWindowTheme: windowTheme,
  });
  return { root, state, session, windowTheme, apply };
}

describe("applyAppearance", () => {
  it("colours the page, tells the window and hands the options to every session", () => {
    const { root, session, windowTheme, apply } = setup();
    expect(apply()).toBe(true);
    expect(root.style.getPropertyValue("--term-bg")).toBe("#1e1e2ef0");
    expect(root.style.getPropertyValue("--accent")).toBe("#3ee6a8");
    expect(root.style.colorScheme).toBe("dark");
    expect(root.dataset.theme).toBe("dark");
    expect(windowTheme).toHaveBeenCalledWith("dark");
    expect(session.applyOptions).toHaveBeenCalledTimes(1);
    const [options, env] = session.applyOptions.mock.calls[0];
    expect(options.theme.background).toBe("#1e1e2ef0");
    expect(env).toMatchObject({ keepAlive: true, rightClick: "menu", copyOnSelect: false });
    expect(env).not.toHaveProperty("windowsBuild");
  });

  it("does nothing when only unrelated settings changed", () => {
    const { state, session, windowTheme, apply } = setup();
    apply();
    state.settings = { ...state.settings, panels: { ...state.settings.panels, aiWidth: 520 } };
    expect(apply()).toBe(false);
    expect(session.applyOptions).toHaveBeenCalledTimes(1);
    expect(windowTheme).toHaveBeenCalledTimes(1);
  });

  it("follows the system colour scheme in system mode", () => {
    const { root, state, windowTheme, apply } = setup();
    apply();
    state.systemDark = false;
    expect(apply()).toBe(true);
    expect(root.dataset.theme).toBe("light");
    expect(root.style.getPropertyValue("--bg")).toBe("#eff1f5");
    expect(windowTheme).toHaveBeenLastCalledWith("light");
  });

  it.each([
    ["font size", (s: SettingsDocument) => (s.font.size = 18)],
    ["copy on select", (s: SettingsDocument) => (s.terminal.copyOnSelect = true)],
    ["keep-alive", (s: SettingsDocument) => (s.connections.keepAlive = false)],
    ["opacity", (s: SettingsDocument) => (s.appearance.opacity = 0.7)],
  ])("applies again when the %s changes", (_name, change) => {
    const { state, session, apply } = setup();
    apply();
    const next = structuredClone(state.settings);
    change(next);
    state.settings = next;
    expect(apply()).toBe(true);
    expect(session.applyOptions).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["no-gpu", true],
    ["no-compositor", true],
    ["available", false],
  ] as const)("with translucency %s the page is opaque: %s", (translucency, opaque) => {
    const { root, state, session, apply } = setup();
    apply();
    state.translucency = translucency;
    expect(apply()).toBe(opaque);
    expect(root.dataset.opaque !== undefined).toBe(opaque);
    expect(root.style.getPropertyValue("--term-bg")).toBe(opaque ? "#1e1e2e" : "#1e1e2ef0");
    expect(session.applyOptions.mock.lastCall![0].theme.background).toBe(opaque ? "#1e1e2e" : "#1e1e2ef0");
    state.translucency = "available";
    apply();
    expect(root.dataset.opaque).toBeUndefined();
    expect(root.style.getPropertyValue("--term-bg")).toBe("#1e1e2ef0");
  });

  it("ignores a window that refuses the theme", async () => {
    const { root, apply } = setup(() => Promise.reject(new Error("no window")));
    expect(apply()).toBe(true);
    await Promise.resolve();
    expect(root.dataset.theme).toBe("dark");
  });
});
