// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellProfile } from "../core/types";
import { initialState, setState, store } from "../store/store";
import { installFakeHost, removeFakeHost } from "../testing/fakeHost";
import { renderRoot, type PageRoot } from "../testing/pageStubs";

// A stand-in for the terminal session with the members the menu and the workspace use.
vi.mock("../terminal/TerminalSession", () => {
  let next = 0;
  class FakeSession {
    id = `s${++next}`;
    element = document.createElement("div");
    term = { parser: { registerOscHandler: () => ({ dispose() {} }) }, clear: vi.fn() };
    meta = { title: "", exited: false, bell: false, activity: false, atPrompt: false };
    isSsh = false;
    focus = vi.fn();
    paste = vi.fn();
    selection = () => "ls -l";
    dispose() {}
    onChange = () => ({ dispose() {} });
    onClose = () => ({ dispose() {} });
    onNotice = () => ({ dispose() {} });
    onContextMenu = () => ({ dispose() {} });
    constructor(public source: unknown) {}
  }
  return { TerminalSession: FakeSession, resetSessionCounter: () => (next = 0) };
});
vi.mock("./environment", () => ({ currentSessionEnv: () => ({}), applyAppearance: () => {} }));

const ws = await import("./workspace");
const { PaneMenu } = await import("./PaneMenu");
const { resetSessionCounter } = await import("../terminal/TerminalSession");

const profile: ShellProfile = { id: "bash", name: "Bash", command: "/bin/bash", args: [], env: {}, kind: "bash" };
let page: PageRoot;

beforeEach(() => {
  ws.resetWorkspace();
  resetSessionCounter();
  store.setState({ ...initialState(), profiles: [profile] }, true);
  installFakeHost().shell.mockImplementation(async (op: string) => (op === "clipboardRead" ? "echo hi" : null));
  page = renderRoot();
});

afterEach(async () => {
  await page.unmount();
  removeFakeHost();
  document.body.innerHTML = "";
});

const frames = () => new Promise((resolve) => setTimeout(resolve, 100));
const item = (text: string) => [...page.host.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.textContent?.startsWith(text))!;

describe("the pane menu", () => {
  it.each<[string, () => void]>([
    ["Paste", () => item("Paste").click()],
    ["Escape", () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))],
    ["a click away", () => document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }))],
  ])("gives the keyboard back to its terminal after %s", async (_name, close) => {
    ws.openProfileTab();
    const s = ws.session("s1")!;
    await frames();
    vi.mocked(s.focus).mockClear();
    await act(async () => page.root.render(<PaneMenu />));
    await act(async () => setState({ contextMenu: { x: 5, y: 5, session: s.id } }));
    item("Paste").focus();
    await act(async () => close());
    await frames();
    expect(page.host.querySelector('[data-testid="pane-menu"]')).toBeNull();
    expect(s.focus).toHaveBeenCalled();
  });

  it("pastes into its terminal, and a field clicked into on closing keeps the keyboard", async () => {
    ws.openProfileTab();
    const s = ws.session("s1")!;
    await frames();
    vi.mocked(s.focus).mockClear();
    await act(async () => page.root.render(<PaneMenu />));
    await act(async () => setState({ contextMenu: { x: 5, y: 5, session: s.id } }));
    await act(async () => item("Paste").click());
    await frames();
    expect(s.paste).toHaveBeenCalledWith("echo hi");

    await act(async () => setState({ contextMenu: { x: 5, y: 5, session: s.id } }));
    vi.mocked(s.focus).mockClear();
    const field = document.body.appendChild(document.createElement("input"));
    await act(async () => {
      field.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
      field.focus();
    });
    await frames();
    expect(s.focus).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(field);
  });
});
