// @vitest-environment jsdom
import { act, useState } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A small table keeps jsdom quick; the dialog does not depend on the table's size.
vi.mock("./generated/table", () => {
  const row = (bg: string, fg: string) => [bg, fg, fg, bg, fg, bg, ...Array<string>(16).fill("808080")].join(",");
  return {
    THEME_TABLE_SOURCE: "fallback",
    THEME_ROWS: [
      ["Ayu", row("0f1419", "e6e1cf")],
      ["Ayu Light", row("fafafa", "5c6773")],
      ["Catppuccin Latte", "eff1f5,4c4f69,dc8a78,eff1f5,dc8a78,eff1f5,bcc0cc,d20f39,40a02b,df8e1d,1e66f5,ea76cb,179299,5c5f77,acb0be,e7103f,46b02f,e49931,3878f6,ef95d7,19a1a8,6c6f85"],
      ["Catppuccin Mocha", "1e1e2e,cdd6f4,f5e0dc,1e1e2e,f5e0dc,1e1e2e,45475a,f38ba8,a6e3a1,f9e2af,89b4fa,f5c2e7,94e2d5,bac2de,585b70,f7aec2,c2ecbf,fcd682,aeccfc,f398da,b1eae1,a6adc8"],
      ["Nord", row("2e3440", "d8dee9")],
    ],
  };
});
import { renderRoot, type PageRoot } from "../testing/pageStubs";
import { ThemeDialog, type ThemeDialogSettings } from "./ThemeDialog";
import { themesByDarkness } from "./table";

let page: PageRoot;
let host: HTMLDivElement;
let root: Root;
let latest: ThemeDialogSettings;

beforeEach(() => {
  page = renderRoot();
  ({ host, root } = page);
});

afterEach(() => page.unmount());

function Harness(props: { initial: ThemeDialogSettings; systemDark: boolean; close: () => void; commit?: () => void }) {
  const [settings, setSettings] = useState(props.initial);
  latest = settings;
  return (
    <ThemeDialog
      settings={settings}
      systemDark={props.systemDark}
      close={props.close}
      commit={props.commit}
      updateSettings={(change) =>
        setSettings((current) => {
          const copy = structuredClone(current);
          change(copy);
          return copy;
        })
      }
    />
  );
}

function mount(mode: string, systemDark = false, close = vi.fn(), commit = vi.fn()) {
  const initial = { appearance: { mode, lightTheme: "Catppuccin Latte", darkTheme: "Catppuccin Mocha", opacity: 0.94 } };
  act(() => root.render(<Harness initial={initial} systemDark={systemDark} close={close} commit={commit} />));
  return { close, commit, search: host.querySelector<HTMLInputElement>(".theme-search")! };
}

const click = (el: Element) =>
  act(() => {
    el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
  });
const press = (el: Element, key: string) =>
  act(() => {
    el.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  });
const buttonNamed = (text: string) => [...host.querySelectorAll("button")].find((b) => b.textContent === text)!;
const row = (name: string) => [...host.querySelectorAll(".theme-row")].find((r) => r.textContent === name)!;
const current = () => host.querySelector(".theme-row.current")?.textContent;

function type(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("ThemeDialog", () => {
  it("edits the list in force and counts it in the placeholder", () => {
    const { search } = mount("light", true);
    expect(search.placeholder).toBe("Search 2 light themes");
    expect(current()).toBe("Catppuccin Latte");
    expect(host.querySelector(".theme-in-force")?.textContent).toBe("Catppuccin Latte");
    expect(buttonNamed("Dark mode theme")).toBeUndefined();
  });

  it("switches to dark mode when a dark theme is picked outside system mode", () => {
    mount("light");
    act(() => buttonNamed("Dark").click());
    expect(latest.appearance.mode).toBe("dark");
    click(row("Catppuccin Mocha"));
    expect(latest.appearance).toMatchObject({ mode: "dark", darkTheme: "Catppuccin Mocha" });
  });

  it("only replaces the theme of the edited list in system mode", () => {
    mount("system", true);
    expect(host.querySelector(".theme-in-force")?.textContent).toBe(
      "Light: Catppuccin Latte · Dark: Catppuccin Mocha",
    );
    act(() => buttonNamed("Light mode theme").click());
    click(row("Catppuccin Latte"));
    expect(latest.appearance).toMatchObject({ mode: "system", lightTheme: "Catppuccin Latte" });
  });

  it("applies neighbours with the arrows, filters, and closes with Enter", () => {
    const { search, close } = mount("dark");
    expect(themesByDarkness(true)).toEqual(["Ayu", "Catppuccin Mocha", "Nord"]);
    press(search, "ArrowDown");
    expect(latest.appearance.darkTheme).toBe("Nord");
    press(search, "ArrowDown");
    expect(latest.appearance.darkTheme).toBe("Nord");
    press(search, "ArrowUp");
    expect(latest.appearance.darkTheme).toBe("Catppuccin Mocha");
    type(search, "nor");
    expect([...host.querySelectorAll(".theme-row")].map((r) => r.textContent)).toEqual(["Nord"]);
    type(search, "zzzz-no-such");
    expect(host.textContent).toContain("No theme matches.");
    press(search, "Enter");
    expect(close).toHaveBeenCalled();
  });

  it("keeps the first row of the filtered list on Enter when the current theme is filtered out", () => {
    const { search, close, commit } = mount("dark");
    type(search, "nor");
    press(search, "Enter");
    expect(latest.appearance).toMatchObject({ mode: "dark", darkTheme: "Nord" });
    expect(commit).toHaveBeenCalled();
    expect(close).toHaveBeenCalled();
  });

  it("counts a pressed row or a picked mode as a choice, but not an arrow-key preview", () => {
    const { search, commit } = mount("dark");
    press(search, "ArrowDown");
    expect(latest.appearance.darkTheme).toBe("Nord");
    expect(commit).not.toHaveBeenCalled();
    click(row("Ayu"));
    expect(commit).toHaveBeenCalledTimes(1);
    act(() => buttonNamed("Light").click());
    expect(commit).toHaveBeenCalledTimes(2);
  });

  it("names the system mode as it is told", () => {
    act(() =>
      root.render(
        <ThemeDialog
          settings={{ appearance: { mode: "system", lightTheme: "Catppuccin Latte", darkTheme: "Catppuccin Mocha", opacity: 1 } }}
          systemDark={false}
          updateSettings={() => {}}
          close={() => {}}
          systemLabel="Match system"
        />,
      ),
    );
    expect(buttonNamed("Match system")?.getAttribute("aria-checked")).toBe("true");
  });

  it("highlights no row for a theme name that is not in the table", () => {
    act(() =>
      root.render(
        <Harness
          initial={{ appearance: { mode: "dark", lightTheme: "Catppuccin Latte", darkTheme: "Gone", opacity: 1 } }}
          systemDark={false}
          close={() => {}}
        />,
      ),
    );
    expect(current()).toBeUndefined();
    const search = host.querySelector<HTMLInputElement>(".theme-search")!;
    press(search, "ArrowUp");
    expect(latest.appearance.darkTheme).toBe("Ayu");
  });

  it("previews the edited theme with its swatches", () => {
    mount("dark");
    const swatches = [...host.querySelectorAll(".theme-swatches span")].map((s) => s.getAttribute("title"));
    expect(swatches).toHaveLength(16);
    expect(swatches[0]).toBe("#45475a");
    expect(swatches[15]).toBe("#a6adc8");
    expect(host.querySelector(".theme-preview")?.textContent).toContain("שלום");
  });
});
