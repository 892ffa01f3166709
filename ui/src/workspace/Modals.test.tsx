// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { Connection } from "../core/types";
import { getState, initialState, store } from "../store/store";
import { renderRoot, stubMatchMedia, stubScrollIntoView, type PageRoot } from "../testing/pageStubs";

// A small theme table keeps jsdom quick; the dialogs do not depend on the table's size.
vi.mock("../themes/generated/table", () => {
  const row = (bg: string, fg: string) => [bg, fg, fg, bg, fg, bg, ...Array<string>(16).fill("808080")].join(",");
  return {
    THEME_TABLE_SOURCE: "fallback",
    THEME_ROWS: [
      ["Ayu", row("0f1419", "e6e1cf")],
      ["Catppuccin Latte", row("eff1f5", "4c4f69")],
      ["Catppuccin Mocha", row("1e1e2e", "cdd6f4")],
      ["Nord", row("2e3440", "d8dee9")],
    ],
  };
});

beforeAll(() => {
  stubMatchMedia();
  stubScrollIntoView();
});

let page: PageRoot | null = null;
let host: HTMLDivElement;

// Imported once up front, so that no test's time limit pays for loading the dialogs.
const { Modals } = await import("./Modals");

async function mount() {
  page = renderRoot();
  host = page.host;
  await act(async () => page!.root.render(<Modals />));
}

afterEach(async () => {
  await page?.unmount();
  page = null;
  store.setState(initialState());
});

const titles = () => [...host.querySelectorAll(".palette-title")].map((e) => e.textContent);
const tab = (id: string, session: string) => ({ id, root: { kind: "leaf" as const, session }, focused: session });
const connection = (id: string, name: string) => ({ id, name, host: "example.test" }) as unknown as Connection;

describe("the command palette dialog", () => {
  it("builds its items on opening and rebuilds them only for a new vault snapshot", async () => {
    store.setState({ tabs: [tab("tab1", "s1")], activeTab: "tab1", modal: { kind: "palette" } });
    await mount();
    expect(titles()).toContain("Go to tab 1: Terminal");

    // Tabs, titles and settings changing under an open palette leave its list alone.
    await act(async () => store.setState({ tabs: [tab("tab1", "s1"), tab("tab2", "s2")], meta: { s1: { title: "bash" } as never } }));
    expect(titles()).not.toContain("Go to tab 2: Terminal");
    expect(titles()).toContain("Go to tab 1: Terminal");

    // A new vault snapshot rebuilds it from the state of that moment.
    await act(async () =>
      store.setState({ vault: { state: "open", encrypted: false, connections: [connection("c1", "db")], error: null } }),
    );
    expect(titles()).toEqual(expect.arrayContaining(["Connect: db", "Go to tab 1: bash", "Go to tab 2: Terminal"]));
  });
});

describe("the theme dialog frame", () => {
  it("has the header Theme with a close button that closes the dialog", async () => {
    store.setState({ modal: { kind: "themes" } });
    await mount();
    const header = host.querySelector('[data-testid="dialog-header"]')!;
    expect(header.textContent).toBe("Theme");
    expect(header.querySelector("svg")).not.toBeNull();
    expect(host.querySelector('[role="dialog"]')!.getAttribute("aria-label")).toBe("Themes");
    const close = header.querySelector<HTMLButtonElement>('button[title="Close (Esc)"]')!;
    await act(async () => close.click());
    expect(getState().modal).toBeNull();
  });
});

describe("leaving the theme dialog", () => {
  const escape = () =>
    act(async () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
    });
  const arrowDown = () =>
    act(async () => {
      host.querySelector(".theme-search")!.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true, cancelable: true }));
    });
  const openDark = async () => {
    store.setState({ modal: { kind: "themes" }, settings: { ...initialState().settings, appearance: { ...initialState().settings.appearance, mode: "dark" } } });
    await mount();
  };

  it("Escape takes back a theme only previewed with the arrow keys", async () => {
    await openDark();
    await arrowDown();
    expect(getState().settings.appearance.darkTheme).toBe("Nord");
    await escape();
    expect(getState().modal).toBeNull();
    expect(getState().settings.appearance).toMatchObject({ mode: "dark", darkTheme: "Catppuccin Mocha" });
  });

  it("Escape keeps a theme the user pressed", async () => {
    await openDark();
    const nord = [...host.querySelectorAll(".theme-row")].find((r) => r.textContent === "Nord")!;
    await act(async () => nord.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true })));
    await escape();
    expect(getState().settings.appearance.darkTheme).toBe("Nord");
  });

  it("names the system mode as this desktop does", async () => {
    store.setState({ modal: { kind: "themes" } });
    await mount();
    const labels = [...host.querySelectorAll('[role="radio"]')].map((b) => b.textContent);
    expect(labels).toContain("Match system");
    expect(labels).not.toContain("Match Windows");
  });
});

describe("a dialog this build cannot draw", () => {
  it("is closed again, so that it cannot hold back the shortcuts unseen", async () => {
    // Say, the dialog of a feature that a newer window of the same program asked for.
    store.setState({ modal: { kind: "updates" } as never });
    await mount();
    expect(getState().modal).toBeNull();
    expect(host.querySelector('[role="dialog"]')).toBeNull();
  });
});
