import { describe, expect, it } from "vitest";
import { ACTIONS, formatKeys, matchShortcut, parseChord, shortcutKeys, type KeyEventLike } from "./shortcuts";

function key(code: string, mods: Partial<KeyEventLike> & { altGraph?: boolean } = {}): KeyEventLike {
  const { altGraph = false, ...rest } = mods;
  return {
    type: "keydown",
    key: "",
    code,
    ctrlKey: false,
    shiftKey: false,
    altKey: false,
    metaKey: false,
    getModifierState: (name) => name === "AltGraph" && altGraph,
    ...rest,
  };
}

describe("parseChord", () => {
  it.each([
    ["Ctrl+Shift+T", { ctrl: true, shift: true, alt: false, codes: ["KeyT"] }],
    ["Alt+Shift+=", { ctrl: false, shift: true, alt: true, codes: ["Equal", "NumpadAdd"] }],
    ["Alt+Shift+-", { ctrl: false, shift: true, alt: true, codes: ["Minus", "NumpadSubtract"] }],
    ["Ctrl+,", { ctrl: true, shift: false, alt: false, codes: ["Comma"] }],
    ["Ctrl+Tab", { ctrl: true, shift: false, alt: false, codes: ["Tab"] }],
    ["Alt+Left", { ctrl: false, shift: false, alt: true, codes: ["ArrowLeft"] }],
    ["Alt+Down", { ctrl: false, shift: false, alt: true, codes: ["ArrowDown"] }],
    ["F11", { ctrl: false, shift: false, alt: false, codes: ["F11"] }],
    ["Ctrl+Alt+3", { ctrl: true, shift: false, alt: true, codes: ["Digit3", "Numpad3"] }],
    ["Ctrl++", { ctrl: true, shift: false, alt: false, codes: ["+"] }],
    ["Ctrl+PageDown", { ctrl: true, shift: false, alt: false, codes: ["PageDown"] }],
  ])("%s", (keys, chord) => {
    expect(parseChord(keys)).toEqual(chord);
  });
});

describe("action table", () => {
  it("lists the actions in order, with the generated tab rows", () => {
    expect(ACTIONS.map((a) => a.action)).toEqual([
      "newTab", "newWindow", "closePane", "duplicateTab", "nextTab", "prevTab", "splitRight", "splitDown",
      "focusLeft", "focusRight", "focusUp", "focusDown", "palette", "find", "copy", "zoomIn", "zoomOut",
      "zoomReset", "toggleAI", "explainSelection", "toggleConnections", "reconnect", "settings", "themes",
      "fullscreen", "tab1", "tab2", "tab3", "tab4", "tab5", "tab6", "tab7", "tab8", "lastTab",
    ]);
    expect(ACTIONS[25]).toMatchObject({ action: "tab1", keys: "Ctrl+Alt+1", label: "Go to tab 1" });
    expect(ACTIONS[32]).toMatchObject({ action: "tab8", keys: "Ctrl+Alt+8", label: "Go to tab 8" });
  });

  it("gives key hints and their key-cap form", () => {
    expect(shortcutKeys("toggleAI")).toBe("Ctrl+Shift+I");
    expect(shortcutKeys("nope")).toBeUndefined();
    expect(formatKeys(shortcutKeys("newTab"))).toBe("Ctrl + Shift + T");
    expect(formatKeys(undefined)).toBe("");
  });
});

describe("matchShortcut", () => {
  it.each<[string, KeyEventLike, string | null]>([
    ["Ctrl+Shift+T", key("KeyT", { ctrlKey: true, shiftKey: true }), "newTab"],
    ["Ctrl+Tab", key("Tab", { ctrlKey: true }), "nextTab"],
    ["Ctrl+Shift+Tab", key("Tab", { ctrlKey: true, shiftKey: true }), "prevTab"],
    ["Alt+Shift+= on the main row", key("Equal", { altKey: true, shiftKey: true }), "splitRight"],
    ["Alt+Shift with the keypad plus", key("NumpadAdd", { altKey: true, shiftKey: true }), "splitRight"],
    ["Ctrl+= zooms in", key("Equal", { ctrlKey: true }), "zoomIn"],
    ["Ctrl with the keypad plus zooms in", key("NumpadAdd", { ctrlKey: true }), "zoomIn"],
    ["Ctrl+Shift+= does not zoom", key("Equal", { ctrlKey: true, shiftKey: true }), null],
    ["Ctrl+0", key("Digit0", { ctrlKey: true }), "zoomReset"],
    ["Ctrl+Alt+keypad 3", key("Numpad3", { ctrlKey: true, altKey: true }), "tab3"],
    ["Ctrl+Alt+9", key("Digit9", { ctrlKey: true, altKey: true }), "lastTab"],
    ["F11", key("F11"), "fullscreen"],
    ["Ctrl+,", key("Comma", { ctrlKey: true }), "settings"],
    ["Ctrl+C reaches the shell", key("KeyC", { ctrlKey: true }), null],
    ["Ctrl+R reaches the shell", key("KeyR", { ctrlKey: true }), null],
    ["physical key, whatever the layout types", key("KeyT", { key: "e", ctrlKey: true, shiftKey: true }), "newTab"],
    ["extra Alt breaks the chord", key("KeyT", { ctrlKey: true, shiftKey: true, altKey: true }), null],
    ["Meta never matches", key("KeyT", { ctrlKey: true, shiftKey: true, metaKey: true }), null],
    ["Meta with F11 never matches", key("F11", { metaKey: true }), null],
    [
      "AltGr (reported as Ctrl+Alt) never matches",
      key("Digit3", { ctrlKey: true, altKey: true, altGraph: true }),
      null,
    ],
    ["AltGr+= is typed, not a split", key("Equal", { altKey: true, shiftKey: true, altGraph: true }), null],
    ["keyup is ignored", key("KeyT", { type: "keyup", ctrlKey: true, shiftKey: true }), null],
  ])("%s", (_name, event, action) => {
    expect(matchShortcut(event)).toBe(action);
  });
});
