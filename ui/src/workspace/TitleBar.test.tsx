// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { getState, initialState, setState } from "../store/store";
import { renderRoot, type PageRoot } from "../testing/pageStubs";
import { TAB_DRAG_TYPE, TitleBar } from "./TitleBar";
import { openProfileTab, resetWorkspace } from "./workspace";

class FakeDataTransfer {
  private data = new Map<string, string>();
  effectAllowed = "none";
  dropEffect = "none";
  get types() {
    return [...this.data.keys()];
  }
  setData(type: string, value: string) {
    this.data.set(type, value);
  }
  getData(type: string) {
    return this.data.get(type) ?? "";
  }
}

function dragEvent(type: string, dataTransfer: FakeDataTransfer) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: dataTransfer });
  return event;
}

let page: PageRoot;
let root: HTMLDivElement;

beforeEach(async () => {
  resetWorkspace();
  setState({ ...initialState(), profiles: [{ id: "pwsh", name: "PowerShell", command: "pwsh", args: [], env: {}, kind: "powershell" }] }, true);
  for (let i = 0; i < 4; i++) openProfileTab();
  page = renderRoot();
  root = page.host;
  await act(async () => page.root.render(<TitleBar />));
});

afterEach(() => page.unmount());

const tab = (id: string) => root.querySelector<HTMLElement>(`[data-testid="tab"][data-tab="${id}"]`)!;
const order = () => getState().tabs.map((t) => t.id);

async function drop(dragged: string, target: string, data = new FakeDataTransfer()) {
  await act(async () => {
    tab(dragged).dispatchEvent(dragEvent("dragstart", data));
  });
  expect(data.effectAllowed).toBe("move");
  expect(tab(dragged).classList.contains("dragging")).toBe(true);
  await act(async () => {
    tab(target).dispatchEvent(dragEvent("dragover", data));
  });
  await act(async () => {
    tab(target).dispatchEvent(dragEvent("drop", data));
  });
  expect(tab(target).classList.contains("drop-before")).toBe(false);
}

describe("tab drag and drop", () => {
  it.each([
    ["tab1", "tab3", ["tab2", "tab3", "tab1", "tab4"]],
    ["tab4", "tab2", ["tab1", "tab4", "tab2", "tab3"]],
  ])("dropping %s on %s", async (dragged, target, expected) => {
    await drop(dragged, target);
    expect(order()).toEqual(expected);
  });

  it("marks the target while a tab is dragged over it", async () => {
    const data = new FakeDataTransfer();
    data.setData(TAB_DRAG_TYPE, "tab1");
    const over = dragEvent("dragover", data);
    await act(async () => {
      tab("tab2").dispatchEvent(over);
    });
    expect(over.defaultPrevented).toBe(true);
    expect(tab("tab2").classList.contains("drop-before")).toBe(true);
    await act(async () => {
      tab("tab2").dispatchEvent(dragEvent("dragleave", data));
    });
    expect(tab("tab2").classList.contains("drop-before")).toBe(false);
  });

  it("refuses other drags and ids of other windows", async () => {
    const text = new FakeDataTransfer();
    text.setData("text/plain", "tab1");
    const over = dragEvent("dragover", text);
    await act(async () => {
      tab("tab2").dispatchEvent(over);
    });
    expect(over.defaultPrevented).toBe(false);
    const foreign = new FakeDataTransfer();
    foreign.setData(TAB_DRAG_TYPE, "tab99");
    await act(async () => {
      tab("tab2").dispatchEvent(dragEvent("drop", foreign));
    });
    expect(order()).toEqual(["tab1", "tab2", "tab3", "tab4"]);
  });

  it("a middle click closes a tab and the close button does not activate it", async () => {
    await act(async () => {
      tab("tab2").dispatchEvent(new MouseEvent("auxclick", { bubbles: true, button: 1 }));
    });
    expect(order()).toEqual(["tab1", "tab3", "tab4"]);
    await act(async () => {
      tab("tab1").querySelector<HTMLButtonElement>('[data-testid="tab-close"]')!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
      tab("tab1").querySelector<HTMLButtonElement>('[data-testid="tab-close"]')!.click();
    });
    expect(order()).toEqual(["tab3", "tab4"]);
    expect(getState().activeTab).toBe("tab4");
  });
});
