// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { resetCurrentWindow } from "../bridge";
import { ConnectionRow } from "../connections/ConnectionRow";
import { initialState, setState } from "../store/store";
import { installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import { renderRoot, type PageRoot } from "../testing/pageStubs";
import { ResizeEdges } from "./ResizeEdges";
import { TitleBar } from "./TitleBar";
import { resetWorkspace } from "./workspace";

let host: FakeHost;
let page: PageRoot;

beforeEach(() => {
  resetWorkspace();
  setState({ ...initialState(), profiles: [{ id: "bash", name: "Bash", command: "bash", args: [], env: {}, kind: "bash" }] }, true);
  host = installFakeHost();
  resetCurrentWindow();
  page = renderRoot();
});

afterEach(async () => {
  await page.unmount();
  removeFakeHost();
  resetCurrentWindow();
});

const render = (node: React.ReactNode) => act(async () => page.root.render(node));
const find = (selector: string) => page.host.querySelector<HTMLElement>(selector);
const shellOps = () => host.shell.mock.calls.map(([op, args]) => (args && Object.keys(args).length ? [op, args] : [op]));

describe("resize edges", () => {
  const edges = () => [...page.host.querySelectorAll<HTMLElement>("[data-testid=resize-edge]")].map((e) => e.dataset.edge);

  it("line every edge and corner of a framed window and start a resize on a left press", async () => {
    await render(<ResizeEdges />);
    expect(edges()).toEqual(["top", "bottom", "left", "right", "top-left", "top-right", "bottom-left", "bottom-right"]);
    await act(async () => {
      find('[data-edge="bottom-right"]')!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
      find('[data-edge="left"]')!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 2 }));
    });
    expect(shellOps()).toEqual([["window.startResize", { edge: "bottom-right" }]]);
  });

  it("are not there in a browser", async () => {
    removeFakeHost();
    await render(<ResizeEdges />);
    expect(edges()).toEqual([]);
  });

  it.each([
    ["maximized", { maximized: true }],
    ["fullscreen", { fullscreen: true }],
  ])("are gone while the window is %s", async (_name, state) => {
    await render(<ResizeEdges />);
    await act(async () => setState(state));
    expect(edges()).toEqual([]);
    await act(async () => setState({ maximized: false, fullscreen: false }));
    expect(edges()).toHaveLength(8);
  });
});

describe("the title bar", () => {
  it("names the maximize button after what it does in the window's state", async () => {
    await render(<TitleBar />);
    const button = () => find("[data-testid=window-maximize]")!;
    expect([button().title, button().getAttribute("aria-label")]).toEqual(["Maximize", "Maximize"]);
    expect(shellOps()).toEqual([]);
    await act(async () => setState({ maximized: true }));
    expect([button().title, button().getAttribute("aria-label")]).toEqual(["Restore", "Restore"]);
    // A tooltip still showing the old name is taken down.
    expect(shellOps()).toEqual([["window.hideTooltip"]]);
  });

  it("shows no tooltip over the new-tab menu", async () => {
    await render(<TitleBar />);
    const chevron = () => find("[data-testid=new-tab-menu-button]")!;
    expect(chevron().title).toBe("Open a shell or a connection");
    await act(async () => chevron().click());
    expect(find("[data-testid=new-tab-menu]")).not.toBeNull();
    expect(chevron().hasAttribute("title")).toBe(false);
    expect(shellOps()).toContainEqual(["window.hideTooltip"]);
    await act(async () => chevron().click());
    expect(find("[data-testid=new-tab-menu]")).toBeNull();
    expect(chevron().title).toBe("Open a shell or a connection");
  });
});

describe("a connection row", () => {
  it("has no tooltip while its own menu is open", async () => {
    const nothing = () => {};
    const row = (id: string) => (
      <ConnectionRow key={id} connection={{ id, host: `${id}.example` }} selected={false} now={new Date(0)} select={nothing} open={nothing} edit={nothing} menu={nothing} />
    );
    await render([row("a"), row("b")]);
    const title = (id: string) => find(`[data-testid=connection-row][data-id=${id}]`)!.getAttribute("title");
    expect(title("a")).toContain("a.example");
    await act(async () => setState({ contextMenu: { x: 5, y: 5, connection: "a" } }));
    expect(title("a")).toBeNull();
    expect(title("b")).toContain("b.example");
    await act(async () => setState({ contextMenu: null }));
    expect(title("a")).toContain("a.example");
  });
});
