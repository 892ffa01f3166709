// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SettingsLoadResult } from "../bridge/commands";
import { defaultSettings, serializeSettings, type SettingsDocument } from "../core/settings";
import { installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import { applySettingsText, keptAsideNotice, lastSettingsText, loadSettings, resetSettingsModule, subscribeSettingsChanges, updateSettings } from "./settings";
import { getState, initialState, setState } from "./store";

let saved: string[];
let stored: SettingsLoadResult;
let failSave: string | null;
let host: FakeHost;

beforeEach(() => {
  vi.useFakeTimers();
  setState(initialState(), true);
  resetSettingsModule();
  saved = [];
  stored = null;
  failSave = null;
  host = installFakeHost((command, args) => {
    if (command === "settings_load") return stored;
    if (command === "settings_save") {
      if (failSave) throw failSave;
      saved.push(args.json as string);
    }
    return null;
  }, "orvane-1");
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

describe("loading settings", () => {
  it.each([
    ["a missing file", null],
    ["an empty file", ""],
    ["invalid JSON", "{not json"],
    ["JSON null", "null"],
    ["an array", "[1,2]"],
  ])("gives the defaults for %s", async (_name, text) => {
    stored = text;
    setState({ settings: { ...defaultSettings, version: 99 } });
    await loadSettings();
    expect(getState().settings).toEqual(defaultSettings);
  });

  it("reads a document that starts with a byte-order mark", async () => {
    stored = "\uFEFF" + JSON.stringify({ font: { size: 20 } });
    await loadSettings();
    expect(getState().settings.font.size).toBe(20);
    expect(lastSettingsText()).toBe(stored);
  });

  it("tells the user once where an unreadable file was kept, and starts on the defaults", async () => {
    const keptAs = "/home/u/.local/share/Orvane/settings.unreadable-20240101T000000Z.json";
    stored = { keptAside: keptAs };
    setState({ settings: { ...defaultSettings, version: 99 } });
    await loadSettings();
    expect(getState().settings).toEqual(defaultSettings);
    expect(getState().toasts).toEqual([{ id: expect.any(Number) as number, text: keptAsideNotice(keptAs), tone: "error" }]);
    expect(keptAsideNotice(keptAs)).toContain(keptAs);
    // The next change is saved as a whole new document.
    updateSettings((d) => void (d.font.size = 16));
    await vi.advanceTimersByTimeAsync(300);
    expect(saved).toHaveLength(1);
    expect((JSON.parse(saved[0]) as SettingsDocument).font.size).toBe(16);
  });

  it.each([
    ["a missing file", null],
    ["an empty file", ""],
    ["a document", '{"font":{"size":15}}'],
  ])("shows no notice for %s", async (_name, text) => {
    stored = text;
    await loadSettings();
    expect(getState().toasts).toEqual([]);
  });

  it("normalises what it reads and remembers the text", async () => {
    stored = JSON.stringify({ font: { size: 100 }, extra: true });
    await loadSettings();
    expect(getState().settings.font.size).toBe(40);
    expect(lastSettingsText()).toBe(stored);
  });
});

describe("updateSettings", () => {
  it("stores at once and saves the last state once, 250 ms after the last change", async () => {
    updateSettings((d) => void (d.font.size = 15));
    expect(getState().settings.font.size).toBe(15);
    await vi.advanceTimersByTimeAsync(200);
    updateSettings((d) => void (d.font.size = 16));
    await vi.advanceTimersByTimeAsync(249);
    expect(saved).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saved).toHaveLength(1);
    expect((JSON.parse(saved[0]) as SettingsDocument).font.size).toBe(16);
    expect(saved[0]).toBe(serializeSettings(getState().settings));
  });

  it("saves nothing when a change is undone within the delay", async () => {
    stored = serializeSettings(defaultSettings);
    await loadSettings();
    updateSettings((d) => void (d.font.size = 20));
    updateSettings((d) => void (d.font.size = 14));
    await vi.advanceTimersByTimeAsync(300);
    expect(saved).toEqual([]);
  });

  it("normalises the edited copy and never touches the stored object", () => {
    const before = getState().settings;
    updateSettings((d) => void (d.terminal.scrollback = 1e9));
    expect(before.terminal.scrollback).toBe(10000);
    expect(getState().settings.terminal.scrollback).toBe(200000);
  });

  it("shows a toast when saving fails and does not retry the same text", async () => {
    failSave = "disk full";
    updateSettings((d) => void (d.font.size = 18));
    await vi.advanceTimersByTimeAsync(250);
    expect(getState().toasts.map((t) => [t.text, t.tone])).toEqual([["Couldn't save settings: disk full", "error"]]);
    expect(getState().settings.font.size).toBe(18);
    failSave = null;
    updateSettings(() => {});
    await vi.advanceTimersByTimeAsync(250);
    expect(saved).toEqual([]);
  });
});

describe("settings from other windows", () => {
  it("takes over another window's document without saving it again", async () => {
    subscribeSettingsChanges();
    const json = serializeSettings({ ...defaultSettings, font: { ...defaultSettings.font, size: 22 } });
    host.emit("settings-changed", { from: "main", json });
    expect(getState().settings.font.size).toBe(22);
    expect(lastSettingsText()).toBe(json);
    await vi.advanceTimersByTimeAsync(1000);
    expect(saved).toEqual([]);
  });

  it("ignores its own saves coming back", () => {
    subscribeSettingsChanges();
    host.emit("settings-changed", { from: "orvane-1", json: '{"font":{"size":30}}' });
    expect(getState().settings.font.size).toBe(14);
  });

  it("ignores invalid JSON", () => {
    updateSettings((d) => void (d.font.size = 12));
    applySettingsText("{oops");
    expect(getState().settings.font.size).toBe(12);
  });

  it("does not cancel this window's pending save", async () => {
    updateSettings((d) => void (d.font.size = 12));
    applySettingsText(serializeSettings({ ...defaultSettings, font: { ...defaultSettings.font, size: 22 } }));
    await vi.advanceTimersByTimeAsync(250);
    expect(saved).toHaveLength(1);
    expect((JSON.parse(saved[0]) as SettingsDocument).font.size).toBe(12);
  });
});
