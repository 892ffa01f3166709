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

describe("commands whose feature this build does not have", () => {
  it.each([
    ["toggleAI", "The AI assistant isn't available in this version yet."],
    ["explainSelection", "The AI assistant isn't available in this version yet."],
  ])("%s says so, opens no dialog and leaves the settings alone", (action, text) => {
    vi.useFakeTimers();
    const settings = getState().settings;
    runAction(action);
    expect(getState().modal).toBeNull();
    expect(getState().settings).toBe(settings);
    expect(getState().toasts.map((t) => [t.text, t.tone])).toEqual([[text, "info"]]);
  });

  it("says it once while the note is still shown", () => {
    vi.useFakeTimers();
    runAction("toggleAI");
    runAction("explainSelection");
    expect(getState().toasts).toHaveLength(1);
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
