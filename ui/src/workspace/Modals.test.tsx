// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Connection } from "../core/types";
import { getState, initialState, store } from "../store/store";

beforeAll(() => {
  window.matchMedia = ((media: string) => ({
    matches: false,
    media,
    addEventListener() {},
    removeEventListener() {},
    addListener() {},
    removeListener() {},
  })) as never;
  Element.prototype.scrollIntoView = function () {};
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
});

let root: Root | null = null;
let host: HTMLDivElement;

async function mount() {
  const { Modals } = await import("./Modals");
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  await act(async () => root!.render(<Modals />));
}

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  host?.remove();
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

describe("a dialog this build cannot draw", () => {
  it("is closed again, so that it cannot hold back the shortcuts unseen", async () => {
    store.setState({ modal: { kind: "settings", section: "terminal" } });
    await mount();
    expect(getState().modal).toBeNull();
    expect(host.querySelector('[role="dialog"]')).toBeNull();
  });
});
