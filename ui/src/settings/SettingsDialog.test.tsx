// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { defaultSettings, type SettingsDocument } from "../core/settings";
import type { AppInfo, ShellProfile } from "../core/types";
import { resetSettingsModule } from "../store/settings";
import { getState, initialState, setState, store } from "../store/store";
import { installFakeHost, removeFakeHost, type FakeHost, type Responder } from "../testing/fakeHost";
import { renderRoot, stubMatchMedia, stubScrollIntoView, type PageRoot } from "../testing/pageStubs";
import { FONT_PLACEHOLDER, resetInstalledFonts } from "./AppearancePage";
import { shortcutRows } from "./shortcutRows";

// A small theme table keeps jsdom quick; the dialog does not depend on the table's size.
vi.mock("../themes/generated/table", () => {
  const row = (bg: string, fg: string) => [bg, fg, fg, bg, fg, bg, ...Array<string>(16).fill("808080")].join(",");
  return {
    THEME_TABLE_SOURCE: "fallback",
    THEME_ROWS: [
      ["Catppuccin Latte", row("eff1f5", "4c4f69")],
      ["Catppuccin Mocha", row("1e1e2e", "cdd6f4")],
    ],
  };
});

const { Modals } = await import("../workspace/Modals");
const { resetAi } = await import("../ai/aiStore");

beforeAll(() => {
  stubMatchMedia();
  stubScrollIntoView();
});

let page: PageRoot | null = null;
let fakeHost: FakeHost;

async function open(section?: string, respond: Responder = () => null) {
  fakeHost = installFakeHost(respond);
  setState({ modal: { kind: "settings", section } });
  page = renderRoot();
  await act(async () => page!.root.render(<Modals />));
}

afterEach(async () => {
  await page?.unmount();
  page = null;
  removeFakeHost();
  resetSettingsModule();
  resetInstalledFonts();
  store.setState(initialState());
});

const INSTALLED_FONTS = ["DejaVu Sans Mono", "Fira Code", "Liberation Mono"];

const $ = <T extends HTMLElement>(selector: string) => page!.host.querySelector<T>(selector);
const byTestId = <T extends HTMLElement>(id: string) => $<T>(`[data-testid="${id}"]`);
const heading = () => $(".settings-heading")?.textContent;
const settings = () => getState().settings;

async function goTo(pageId: string) {
  await act(async () => byTestId<HTMLButtonElement>(`settings-nav-${pageId}`)!.click());
}

/** Types into a text field the way React hears it. */
async function type(element: HTMLInputElement | HTMLSelectElement, value: string) {
  const proto = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, "value")!.set!.call(element, value);
    element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}

async function blur(element: HTMLElement) {
  await act(async () => element.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
}

function checkbox(label: string): HTMLInputElement {
  const row = [...page!.host.querySelectorAll("label.settings-check")].find((l) => l.querySelector(".settings-check-label")?.textContent === label);
  if (!row) throw new Error(`no checkbox "${label}"`);
  return row.querySelector("input")!;
}

function radio(group: string, text: string): HTMLButtonElement {
  const button = [...page!.host.querySelectorAll(`[role="radiogroup"][aria-label="${group}"] [role="radio"]`)].find((b) => b.textContent === text);
  if (!button) throw new Error(`no choice "${text}" in ${group}`);
  return button as HTMLButtonElement;
}

const click = (element: HTMLElement) => act(async () => element.click());

describe("opening the settings dialog", () => {
  it.each([
    [undefined, "General"],
    ["terminal", "Terminal"],
    ["ai", "AI"],
    ["shortcuts", "Shortcuts"],
    ["no-such-page", "General"],
  ])("asked for %s, it shows the %s page", async (section, label) => {
    await open(section);
    expect($('[role="dialog"]')?.getAttribute("aria-label")).toBe("Settings");
    expect(heading()).toBe(label);
    expect($('.settings-nav-item[aria-current="page"]')?.textContent).toBe(label);
  });

  it("lists the seven pages and moves between them", async () => {
    await open();
    const labels = [...page!.host.querySelectorAll(".settings-nav-item")].map((b) => b.textContent);
    expect(labels).toEqual(["General", "Appearance", "Terminal", "AI", "Connections & sync", "Shortcuts", "About"]);
    await goTo("about");
    expect(heading()).toBe("About");
  });

  it.each<[string, () => Promise<void>]>([
    ["Escape", () => act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })))],
    ["the close button", () => click($<HTMLButtonElement>('button[title="Close (Esc)"]')!)],
    ["a press on the backdrop", () => act(async () => void byTestId("dialog-backdrop")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })))],
  ])("%s closes it", async (_, close) => {
    await open("terminal");
    await close();
    expect(getState().modal).toBeNull();
    expect(byTestId("settings-dialog")).toBeNull();
  });
});

type Edit = () => Promise<void>;
const at = (doc: SettingsDocument, path: string) => path.split(".").reduce<unknown>((o, k) => (o as Record<string, unknown>)[k], doc);

describe("the font choice", () => {
  const options = () => [...byTestId<HTMLSelectElement>("settings-font-family")!.options].map((o) => [o.value, o.textContent]);

  it("offers the built-in face first, then the installed monospace families", async () => {
    await open("appearance", (command) => (command === "fonts_monospace" ? INSTALLED_FONTS : null));
    await act(async () => {});
    expect(byTestId("settings-font-family")!.tagName).toBe("SELECT");
    expect(options()).toEqual([["", FONT_PLACEHOLDER], ...INSTALLED_FONTS.map((name) => [name, name])]);
    expect(byTestId<HTMLSelectElement>("settings-font-family")!.value).toBe("");
    expect(fakeHost.invoke.mock.calls.filter(([command]) => command === "fonts_monospace")).toHaveLength(1);
  });

  it.each<[string, unknown, string, string[]]>([
    ["keeps a saved family that is no longer installed", INSTALLED_FONTS, "Old Mono", ["", "Old Mono", ...INSTALLED_FONTS]],
    ["offers the built-in face alone when the host has no list", "not a list", "", [""]],
    ["keeps at most the limit", Array.from({ length: 600 }, (_, i) => `Mono ${i}`), "", ["", ...Array.from({ length: 500 }, (_, i) => `Mono ${i}`)]],
  ])("%s", async (_what, answer, saved, values) => {
    setState({ settings: { ...settings(), font: { ...settings().font, family: saved } } });
    await open("appearance", (command) => (command === "fonts_monospace" ? answer : null));
    await act(async () => {});
    expect(options().map(([value]) => value)).toEqual(values);
    expect(byTestId<HTMLSelectElement>("settings-font-family")!.value).toBe(saved);
  });
});

describe("every control writes its setting at once", () => {
  it.each<[page: string, control: string, edit: Edit, key: string, value: unknown]>([
    ["general", "New tabs open", () => type(byTestId<HTMLSelectElement>("settings-default-profile")!, "zsh"), "terminal.defaultProfile", "zsh"],
    ["general", "confirm close", () => click(checkbox("Ask before closing a busy terminal, or a window with several terminals")), "terminal.confirmClose", false],
    ["general", "restore session", () => click(checkbox("Reopen the tabs and their folders at the next start")), "terminal.restoreSession", false],
    ["general", "connections edge tab", () => click(checkbox("Show the Connections tab on the left edge")), "connections.edgeTab", false],
    ["general", "AI edge tab", () => click(checkbox("Show the AI tab on the right edge")), "ai.edgeTab", false],
    ["ai", "assistant on", () => click(checkbox("Turn on the AI assistant")), "ai.enabled", false],
    ["ai", "endpoint", () => type(byTestId<HTMLInputElement>("settings-ai-endpoint")!, "http://localhost:8080/v1"), "ai.baseURL", "http://localhost:8080/v1"],
    ["ai", "terminal output", () => click(checkbox("Include terminal output")), "ai.includeTerminalOutput", false],
    ["appearance", "mode", () => click(radio("Mode", "Dark")), "appearance.mode", "dark"],
    ["appearance", "opacity", () => type(byTestId<HTMLInputElement>("settings-opacity")!, "50"), "appearance.opacity", 0.5],
    ["appearance", "font", () => type(byTestId<HTMLSelectElement>("settings-font-family")!, "Fira Code"), "font.family", "Fira Code"],
    ["appearance", "size", () => type(byTestId<HTMLInputElement>("settings-font-size")!, "18"), "font.size", 18],
    ["appearance", "line height", () => type(byTestId<HTMLInputElement>("settings-line-height")!, "1.5"), "font.lineHeight", 1.5],
    ["terminal", "cursor", () => click(radio("Cursor", "Block")), "terminal.cursorStyle", "block"],
    ["terminal", "blinking", () => click(checkbox("Blinking cursor")), "terminal.cursorBlink", false],
    ["terminal", "copy on select", () => click(checkbox("Copy on select")), "terminal.copyOnSelect", true],
    ["terminal", "right-click", () => click(radio("Right-click", "Copy or paste (classic console)")), "terminal.rightClick", "paste"],
    ["terminal", "scrollback", () => type(byTestId<HTMLInputElement>("settings-scrollback")!, "5000"), "terminal.scrollback", 5000],
    ["connections", "keep alive", () => click(checkbox("Keep connections alive")), "connections.keepAlive", false],
  ])("%s: %s", async (pageId, _, edit, key, value) => {
    setState({ profiles: [{ id: "bash", name: "bash" }, { id: "zsh", name: "zsh" }] as ShellProfile[] });
    await open(pageId, (command) => (command === "fonts_monospace" ? INSTALLED_FONTS : null));
    await act(async () => {});
    await edit();
    expect(at(settings(), key)).toEqual(value);
    // Exactly that key changed.
    const expected = structuredClone<SettingsDocument>(defaultSettings);
    const parts = key.split(".");
    (at(expected, parts[0]) as Record<string, unknown>)[parts[1]] = value;
    expect(settings()).toEqual(expected);
  });

  it("shows a change made elsewhere (another window) at once", async () => {
    await open("appearance");
    await act(async () =>
      setState({ settings: { ...settings(), font: { ...settings().font, size: 20 }, appearance: { ...settings().appearance, mode: "light" } } }),
    );
    expect(byTestId<HTMLInputElement>("settings-font-size")!.value).toBe("20");
    expect(radio("Mode", "Light").getAttribute("aria-checked")).toBe("true");
  });
});

describe("number fields", () => {
  it("a size above the range snaps to 40 at once", async () => {
    await open("appearance");
    const size = byTestId<HTMLInputElement>("settings-font-size")!;
    await act(async () => size.focus());
    await type(size, "100");
    expect(settings().font.size).toBe(40);
    expect(size.value).toBe("40");
  });

  it("an emptied size sends 0, sets 8, and the field shows 8 once left", async () => {
    await open("appearance");
    const size = byTestId<HTMLInputElement>("settings-font-size")!;
    await act(async () => size.focus());
    await type(size, "");
    expect(settings().font.size).toBe(8);
    await blur(size);
    expect(size.value).toBe("8");
  });

  it("keeps a first digit below the range while typing, so 16 can be typed", async () => {
    await open("appearance");
    const size = byTestId<HTMLInputElement>("settings-font-size")!;
    await act(async () => size.focus());
    await type(size, "1");
    expect(size.value).toBe("1");
    await type(size, "16");
    expect(settings().font.size).toBe(16);
    expect(size.value).toBe("16");
  });

  it("rounds and clamps the scrollback", async () => {
    await open("terminal");
    const lines = byTestId<HTMLInputElement>("settings-scrollback")!;
    await type(lines, "250000");
    expect(settings().terminal.scrollback).toBe(200000);
    expect(lines.value).toBe("200000");
  });
});

describe("the appearance page", () => {
  it("names the system mode as this desktop does and does not promise a Mica backdrop", async () => {
    await open("appearance");
    expect(radio("Mode", "Match system")).toBeTruthy();
    expect(page!.host.textContent).toContain("Below 100% the desktop shows through the terminal.");
    expect(page!.host.textContent).not.toContain("Mica");
    await type(byTestId<HTMLInputElement>("settings-opacity")!, "73");
    expect($(".settings-field-label")?.parentElement?.parentElement?.textContent).toContain("Background opacity: 73%");
  });

  it.each([
    ["no-gpu", "Translucency isn't available without GPU drawing: the window is opaque."],
    ["no-compositor", "Translucency needs a compositing window manager: the window is opaque."],
  ] as const)("disables the opacity and says why where the window cannot be translucent (%s)", async (translucency, why) => {
    await open("appearance");
    const slider = byTestId<HTMLInputElement>("settings-opacity")!;
    expect(slider.disabled).toBe(false);
    await act(async () => setState({ translucency }));
    expect(slider.disabled).toBe(true);
    expect(page!.host.textContent).toContain(why);
    expect(page!.host.textContent).not.toContain("Below 100% the desktop shows through the terminal.");
    await act(async () => setState({ translucency: "available" }));
    expect(slider.disabled).toBe(false);
    expect(page!.host.textContent).toContain("Below 100% the desktop shows through the terminal.");
  });

  it("shows both themes with their swatches, and Choose… puts the theme dialog in its place", async () => {
    await open("appearance");
    const samples = [...page!.host.querySelectorAll(".settings-theme-sample")];
    expect(samples.map((s) => s.textContent)).toEqual(["Catppuccin Latte", "Catppuccin Mocha"]);
    expect(samples.map((s) => s.querySelectorAll(".theme-strip span").length)).toEqual([7, 7]);
    await click(byTestId<HTMLButtonElement>("settings-choose-theme")!);
    expect(getState().modal).toEqual({ kind: "themes" });
    expect(byTestId("settings-dialog")).toBeNull();
    expect($('[role="dialog"]')?.getAttribute("aria-label")).toBe("Themes");
  });
});

describe("the AI page", () => {
  const models = [{ id: "m-1", contextLength: null }, { id: "m-2", contextLength: 4096 }];
  const aiHost = (stored: { key: boolean }): Responder => (command, args) => {
    if (command === "ai_has_key") return stored.key;
    if (command === "ai_set_key") {
      stored.key = args.key !== null;
      return null;
    }
    if (command === "ai_models") return models;
    return null;
  };

  afterEach(() => resetAi());

  it("choosing a provider sets its endpoint and puts the model back to automatic, in one change", async () => {
    setState({ settings: { ...settings(), ai: { ...settings().ai, provider: "quorix", baseURL: "", model: "m-2" } } });
    await open("ai", aiHost({ key: false }));
    await type(byTestId<HTMLSelectElement>("settings-ai-provider")!, "openAICompatible");
    expect(settings().ai).toMatchObject({ provider: "openAICompatible", baseURL: "https://api.openai.com/v1", model: "" });
    expect(byTestId<HTMLInputElement>("settings-ai-endpoint")!.value).toBe("https://api.openai.com/v1");
  });

  it.each([
    ["Save stores the typed key", false, "settings-ai-key-save", "API key saved", { provider: "quorix", key: "sk-typed" }],
    ["Remove deletes the stored key", true, "settings-ai-key-remove", "API key removed", { provider: "quorix", key: null }],
  ])("%s in the keyring only", async (_, stored, button, toast, call) => {
    await open("ai", aiHost({ key: stored }));
    await act(async () => {});
    if (!stored) await type(byTestId<HTMLInputElement>("settings-ai-key")!, "  sk-typed ");
    await click(byTestId<HTMLButtonElement>(button)!);
    await act(async () => {});
    expect(fakeHost.invoke.mock.calls.filter(([c]) => c === "ai_set_key").map(([, a]) => a)).toEqual([call]);
    expect(getState().toasts.map((t) => t.text)).toEqual([toast]);
    expect(byTestId<HTMLInputElement>("settings-ai-key")!.value).toBe("");
    expect(JSON.stringify(settings())).not.toContain("sk-typed");
  });

  it("Check connection lists the models and says how many there are", async () => {
    await open("ai", aiHost({ key: true }));
    await act(async () => {});
    await click(byTestId<HTMLButtonElement>("settings-ai-check")!);
    await act(async () => {});
    expect([...byTestId<HTMLSelectElement>("settings-ai-model")!.options].map((o) => o.textContent)).toEqual(["Automatic", "m-1", "m-2"]);
    expect(getState().toasts.map((t) => [t.text, t.tone])).toEqual([["Connected: 2 models available", "success"]]);
  });
});

describe("the shortcuts page", () => {
  it("lists this desktop's table (Linux here) with the tab jumps folded, then the terminal's own keys", async () => {
    await open("shortcuts");
    const rows = [...page!.host.querySelectorAll('[data-testid="settings-shortcut"]')].map((r) => [r.firstChild!.textContent, r.querySelector("kbd")?.textContent]);
    expect(rows).toHaveLength(30);
    expect(rows).toContainEqual(["Go to tab 1–8", "Ctrl + Alt + 1…8"]);
    expect(rows).toContainEqual(["Settings", "Ctrl + ,"]);
    expect(rows.map((r) => r[0])).not.toContain("Go to tab 2");
    expect(rows).toEqual(
      expect.arrayContaining([
        ["Next tab", "Ctrl + PageDown / Ctrl + Tab"],
        ["Previous tab", "Ctrl + PageUp / Ctrl + Shift + Tab"],
        ["Copy", "Ctrl + Shift + C"],
        ["Paste", "Ctrl + Shift + V"],
        ["Bigger text", "Ctrl + +"],
      ]),
    );
    expect(rows.filter((r) => r[1]?.includes("Ctrl + V"))).toEqual([]);
    expect(rows.slice(-3)).toEqual([
      ["Go to the last tab", "Ctrl + Alt + 9"],
      ["Copy (with a selection)", "Ctrl + C"],
      ["Open a link", "Ctrl + Click"],
    ]);
    expect(byTestId("settings-page-shortcuts")!.querySelectorAll("input, select, button")).toHaveLength(0);
  });

  it("keeps the Windows keys on Windows", () => {
    const rows = shortcutRows("windows");
    expect(rows).toHaveLength(29);
    expect(rows).toContainEqual({ label: "Next tab", keys: "Ctrl+Tab" });
    expect(rows).toContainEqual({ label: "Bigger text", keys: "Ctrl+=" });
    expect(rows.at(-2)).toEqual({ label: "Copy (with a selection) / paste", keys: "Ctrl+C / Ctrl+V" });
  });
});

const facts: AppInfo = {
  version: "0.9.2",
  commit: "0123456789abcdef",
  automaticUpdates: false,
  dataDir: "/home/ana/.local/share/orvane",
  sshPath: "/usr/bin/ssh",
  computerName: "box",
  windowsBuild: 0,
};

describe("the connections page", () => {
  it.each([
    [null, null],
    [facts, "ssh: /usr/bin/ssh"],
  ])("the ssh line with host facts %#", async (appInfo, line) => {
    setState({ appInfo });
    await open("connections");
    expect(byTestId("settings-ssh-path")?.textContent ?? null).toBe(line);
  });

  it("shows the vault card only once the vault snapshot is there", async () => {
    await open("connections");
    expect(byTestId("vault-card")).toBeNull();
    await act(async () => setState({ vault: { state: "open", encrypted: false, connections: [], error: null } }));
    expect(byTestId("vault-card")).not.toBeNull();
  });
});

describe("the about page", () => {
  it("names the version with the short commit and the host's facts", async () => {
    setState({ appInfo: facts });
    await open("about");
    expect(byTestId("settings-version")!.textContent).toMatch(/^Version 0\.9\.2 \(0123456\) · /);
    expect(byTestId("settings-host-facts")!.textContent).toContain("/home/ana/.local/share/orvane");
  });

  it("without host facts says dev and shows no facts", async () => {
    await open("about");
    expect(byTestId("settings-version")!.textContent).toMatch(/^Version dev · /);
    expect(byTestId("settings-host-facts")).toBeNull();
  });

  it.each<[string, Responder, string[]]>([
    ["opens them", () => null, []],
    [
      "shows the host's text when they cannot be opened",
      (command) => {
        if (command === "open_notices") throw new Error("No notices file beside the program.");
        return null;
      },
      ["No notices file beside the program."],
    ],
  ])("Third-party notices %s", async (_, respond, toasts) => {
    await open("about", respond);
    await click(byTestId<HTMLButtonElement>("settings-notices")!);
    await act(async () => {
      for (let i = 0; i < 5; i++) await Promise.resolve();
    });
    expect(fakeHost.invoke.mock.calls.map(([command]) => command)).toContain("open_notices");
    expect(getState().toasts.map((t) => t.text)).toEqual(toasts);
  });
});
