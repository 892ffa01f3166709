// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { getState, initialState, store } from "../store/store";

vi.mock("../terminal/TerminalSession", () => ({ TerminalSession: class {} }));
vi.mock("./environment", () => ({ currentSessionEnv: () => ({}), applyAppearance: () => {} }));

const { runAction } = await import("./actions");
const { openSettings } = await import("./workspace");

afterEach(() => {
  vi.useRealTimers();
  store.setState(initialState());
});

describe("the AI panel", () => {
  it("toggleAI shows the panel, and hides it again", () => {
    vi.useFakeTimers();
    runAction("toggleAI");
    expect(getState().settings.panels.ai).toBe(true);
    runAction("toggleAI");
    expect(getState().settings.panels.ai).toBe(false);
    expect(getState().toasts).toEqual([]);
  });

  it.each([
    [true, true],
    [false, false],
  ])("explainSelection with the assistant on: %s opens the panel: %s", (enabled, shown) => {
    vi.useFakeTimers();
    store.setState({ settings: { ...getState().settings, ai: { ...getState().settings.ai, enabled } } });
    runAction("explainSelection");
    expect(getState().settings.panels.ai).toBe(shown);
    expect(getState().toasts).toEqual([]);
  });
});

describe("the settings dialog", () => {
  it.each<[string, () => void, string | undefined]>([
    ["the settings action", () => runAction("settings"), undefined],
    ["a menu asking for a page", () => openSettings("terminal"), "terminal"],
  ])("%s opens it, saying nothing", (_, open, section) => {
    vi.useFakeTimers();
    open();
    expect(getState().modal).toEqual({ kind: "settings", section });
    expect(getState().toasts).toEqual([]);
  });
});

describe("the connections panel", () => {
  it("toggleConnections shows the connections panel, and hides it again", () => {
    vi.useFakeTimers();
    runAction("toggleConnections");
    expect(getState().settings.panels.connections).toBe(true);
    runAction("toggleConnections");
    expect(getState().settings.panels.connections).toBe(false);
    expect(getState().toasts).toEqual([]);
  });
});
