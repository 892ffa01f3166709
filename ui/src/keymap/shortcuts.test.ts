import { describe, expect, it } from "vitest";
import { ACTIONS, actionTable, formatKeys, matchShortcut, parseChord, parseChords, shortcutKeys, type KeyEventLike } from "./shortcuts";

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
    ["Ctrl+PageDown", { ctrl: true, shift: false, alt: false, codes: ["PageDown"] }],
  ])("%s", (keys, chord) => {
    expect(parseChord(keys)).toEqual(chord);
  });

  it("takes the plus key with or without Shift", () => {
    const plus = { ctrl: true, alt: false, codes: ["Equal", "NumpadAdd"] };
    expect(parseChords("Ctrl++")).toEqual([{ ...plus, shift: false }, { ...plus, shift: true }]);
    expect(parseChords("Ctrl+=")).toEqual([{ ...plus, shift: false }]);
  });
});

describe("action table", () => {
  it("lists the actions in order, with the generated tab rows; Linux adds Paste", () => {
    const windows = actionTable("windows");
    expect(windows.map((a) => a.action)).toEqual([
      "newTab", "newWindow", "closePane", "duplicateTab", "nextTab", "prevTab", "splitRight", "splitDown",
      "focusLeft", "focusRight", "focusUp", "focusDown", "palette", "find", "copy", "zoomIn", "zoomOut",
      "zoomReset", "toggleAI", "explainSelection", "toggleConnections", "reconnect", "settings", "themes",
      "fullscreen", "tab1", "tab2", "tab3", "tab4", "tab5", "tab6", "tab7", "tab8", "lastTab",
    ]);
    expect(windows[25]).toMatchObject({ action: "tab1", keys: "Ctrl+Alt+1", label: "Go to tab 1" });
    expect(windows[32]).toMatchObject({ action: "tab8", keys: "Ctrl+Alt+8", label: "Go to tab 8" });
    const linux = actionTable("linux");
    expect(linux.map((a) => a.action)).toEqual(windows.flatMap((a) => (a.action === "copy" ? ["copy", "paste"] : [a.action])));
    expect(linux.find((a) => a.action === "nextTab")).toMatchObject({ keys: "Ctrl+PageDown", allKeys: ["Ctrl+PageDown", "Ctrl+Tab"] });
  });

  it("gives key hints and their key-cap form", () => {
    expect(shortcutKeys("toggleAI")).toBe("Ctrl+Shift+I");
    expect(shortcutKeys("nope")).toBeUndefined();
    expect(formatKeys(shortcutKeys("newTab"))).toBe("Ctrl + Shift + T");
    expect(formatKeys("Ctrl++")).toBe("Ctrl + +");
    expect(formatKeys(undefined)).toBe("");
  });

  it("is this desktop's table (the tests run as Linux)", () => {
    expect(ACTIONS).toEqual(actionTable("linux"));
  });
});

describe("matchShortcut by desktop", () => {
  const windows = actionTable("windows");
  const linux = actionTable("linux");
  it.each<[string, KeyEventLike, string | null, string | null]>([
    ["Ctrl+PgDn", key("PageDown", { ctrlKey: true }), null, "nextTab"],
    ["Ctrl+PgUp", key("PageUp", { ctrlKey: true }), null, "prevTab"],
    ["Ctrl+Tab", key("Tab", { ctrlKey: true }), "nextTab", "nextTab"],
    ["Ctrl+Shift+=, which types +", key("Equal", { ctrlKey: true, shiftKey: true }), null, "zoomIn"],
    ["Ctrl+Shift with the keypad plus", key("NumpadAdd", { ctrlKey: true, shiftKey: true }), null, "zoomIn"],
    ["Ctrl+=", key("Equal", { ctrlKey: true }), "zoomIn", "zoomIn"],
    ["Ctrl+-", key("Minus", { ctrlKey: true }), "zoomOut", "zoomOut"],
    ["Ctrl+Shift+- (Ctrl+_ for the shell)", key("Minus", { ctrlKey: true, shiftKey: true }), null, null],
    ["Ctrl+Shift+V", key("KeyV", { ctrlKey: true, shiftKey: true }), null, "paste"],
    ["Ctrl+V", key("KeyV", { ctrlKey: true }), null, null],
  ])("%s: Windows %s, Linux %s", (_name, event, onWindows, onLinux) => {
    expect(matchShortcut(event, windows)).toBe(onWindows);
    expect(matchShortcut(event, linux)).toBe(onLinux);
  });
});

describe("matchShortcut", () => {
  it.each<[string, KeyEventLike, string | null]>([
    ["Ctrl+Shift+T", key("KeyT", { ctrlKey: true, shiftKey: true }), "newTab"],
    ["Ctrl+Shift+Tab", key("Tab", { ctrlKey: true, shiftKey: true }), "prevTab"],
    ["Alt+Shift+= on the main row", key("Equal", { altKey: true, shiftKey: true }), "splitRight"],
    ["Alt+Shift with the keypad plus", key("NumpadAdd", { altKey: true, shiftKey: true }), "splitRight"],
    ["Ctrl with the keypad plus zooms in", key("NumpadAdd", { ctrlKey: true }), "zoomIn"],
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
