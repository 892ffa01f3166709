// @vitest-environment jsdom
import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandPalette, PALETTE_PLACEHOLDER } from "./CommandPalette";
import { renderRoot, type PageRoot } from "../testing/pageStubs";
import type { PaletteItem } from "./palette";

let page: PageRoot;
let host: HTMLDivElement;
let root: Root;

beforeEach(() => {
  page = renderRoot();
  ({ host, root } = page);
});

afterEach(() => page.unmount());

function item(id: string, title: string, group: PaletteItem["group"], extra: Partial<PaletteItem> = {}): PaletteItem {
  return { id, title, group, icon: "terminal", run: vi.fn(), ...extra };
}

const items = [
  item("a", "Split right", "Commands", { keys: "Alt+Shift+=" }),
  item("b", "Split down", "Commands"),
  item("c", "New tab: Bash", "New tab"),
  item("d", "Connect: web", "Connections", { subtitle: "web.example.org" }),
];

function mount(close = vi.fn()) {
  act(() => root.render(<CommandPalette items={items} close={close} />));
  return { close, input: host.querySelector("input")! };
}

function type(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

function press(input: HTMLInputElement, key: string) {
  act(() => {
    input.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  });
}

const rowTitles = () => [...host.querySelectorAll(".palette-row .palette-title")].map((e) => e.textContent);
const selectedTitle = () => host.querySelector(".palette-row.selected .palette-title")?.textContent;
const headers = () => [...host.querySelectorAll(".palette-group")].map((e) => e.textContent);

describe("CommandPalette", () => {
  it("opens focused, with group headers and key caps for an empty query", () => {
    const { input } = mount();
    expect(document.activeElement).toBe(input);
    expect(input.placeholder).toBe(PALETTE_PLACEHOLDER);
    expect(input.getAttribute("spellcheck")).toBe("false");
    expect(headers()).toEqual(["Commands", "New tab", "Connections"]);
    expect(host.querySelector(".keycap")?.textContent).toBe("Alt + Shift + =");
    expect(selectedTitle()).toBe("Split right");
  });

  it("shows no command-key symbol on this desktop", () => {
    mount();
    expect(navigator.userAgent).not.toMatch(/Windows/);
    expect(host.querySelector(".palette-input .lucide-command")).toBeNull();
    expect(host.querySelector(".palette-input svg")).not.toBeNull();
  });

  it("filters without headers, marks matched characters and shows No match.", () => {
    const { input } = mount();
    type(input, "sd");
    expect(rowTitles()).toEqual(["Split down"]);
    expect(headers()).toEqual([]);
    expect([...host.querySelectorAll(".palette-mark")].map((e) => e.textContent)).toEqual(["S", "d"]);
    type(input, "xyz");
    expect(host.textContent).toContain("No match.");
  });

  it("marks the subtitle of an item found through it", () => {
    const { input } = mount();
    type(input, "example");
    expect(rowTitles()).toEqual(["Connect: web"]);
    expect(host.querySelector(".palette-subtitle .palette-mark")?.textContent).toBe("example");
  });

  it("moves with the arrows within bounds, resets on a new query, and runs with Enter after closing", () => {
    const order: string[] = [];
    const close = vi.fn(() => order.push("close"));
    items[1].run = vi.fn(() => order.push("run"));
    const { input } = mount(close);
    press(input, "ArrowUp");
    expect(selectedTitle()).toBe("Split right");
    for (let i = 0; i < 6; i++) press(input, "ArrowDown");
    expect(selectedTitle()).toBe("Connect: web");
    type(input, "split");
    expect(selectedTitle()).toBe("Split right");
    press(input, "ArrowDown");
    press(input, "Enter");
    expect(order).toEqual(["close", "run"]);
  });

  it("selects on hover and runs on press without taking focus", () => {
    const close = vi.fn();
    const { input } = mount(close);
    const rows = host.querySelectorAll<HTMLElement>(".palette-row");
    act(() => {
      rows[2].dispatchEvent(new MouseEvent("mousemove", { bubbles: true }));
    });
    expect(selectedTitle()).toBe("New tab: Bash");
    const down = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    act(() => {
      rows[2].dispatchEvent(down);
    });
    expect(down.defaultPrevented).toBe(true);
    expect(close).toHaveBeenCalled();
    expect(items[2].run).toHaveBeenCalled();
    expect(document.activeElement).toBe(input);
  });
});
