// @vitest-environment jsdom
// Links in a real emulator: what a program writes with OSC 8, and plain web addresses, found by
// the emulator's own link providers and activated as a click on them would.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppInfo, ShellProfile } from "../core/types";
import { setState } from "../store/store";
import { channelId, installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import { stubMatchMedia } from "../testing/pageStubs";
import { loadEmulator } from "./emulator";
import { TerminalSession } from "./TerminalSession";
import type { SessionEnv } from "./types";

await loadEmulator();

const profile: ShellProfile = { id: "bash", name: "Bash", command: "/bin/bash", args: [], env: {}, kind: "bash" };
const env: SessionEnv = {
  options: { cols: 60, rows: 8 },
  windowsBuild: 0,
  keepAlive: true,
  isAppShortcut: () => false,
  rightClick: "menu",
  copyOnSelect: false,
};

interface FoundLink {
  text: string;
  activate(event: MouseEvent, text: string): void;
  hover?(event: MouseEvent, text: string): void;
  leave?(event: MouseEvent, text: string): void;
}
interface LinkProvider {
  provideLinks(y: number, callback: (links: FoundLink[] | undefined) => void): void;
}

/** Every link the emulator's providers find on a buffer row (1-based). */
async function linksOn(s: TerminalSession, y: number): Promise<FoundLink[]> {
  const core = (s.term as unknown as { _core: { _linkProviderService: { linkProviders: LinkProvider[] } } })._core;
  const found: FoundLink[] = [];
  for (const provider of core._linkProviderService.linkProviders) {
    const links = await new Promise<FoundLink[] | undefined>((resolve) => provider.provideLinks(y, resolve));
    found.push(...(links ?? []));
  }
  return found;
}

let host: FakeHost;
let data = 0;
let notices: string[];

async function settle(s: TerminalSession) {
  for (let i = 0; i < 5; i++) await Promise.resolve();
  await new Promise<void>((resolve) => s.term.write("", resolve));
}

async function session(): Promise<TerminalSession> {
  const s = new TerminalSession({ kind: "profile", profile }, env);
  s.onNotice((text) => notices.push(text));
  const container = document.createElement("div");
  document.body.appendChild(container);
  s.attach(container);
  await settle(s);
  return s;
}

async function print(s: TerminalSession, text: string) {
  await host.send(data, new TextEncoder().encode(text));
  await settle(s);
}

const osc8 = (uri: string, text: string) => `\x1b]8;;${uri}\x1b\\${text}\x1b]8;;\x1b\\`;
const ctrlClick = () => new MouseEvent("click", { ctrlKey: true });

let confirmSpy: ReturnType<typeof vi.spyOn>;
let alertSpy: ReturnType<typeof vi.spyOn>;
let openSpy: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  stubMatchMedia();
  globalThis.requestAnimationFrame = (fn: FrameRequestCallback) => setTimeout(() => fn(0), 0);
  globalThis.cancelAnimationFrame = (id: number) => clearTimeout(id);
  notices = [];
  host = installFakeHost((command, args) => {
    if (command === "pty_spawn") {
      data = channelId(args.onData);
      return 1;
    }
    if (command === "open_path") return "file";
    return null;
  });
  setState({ appInfo: { computerName: "desk-7" } as AppInfo });
  confirmSpy = vi.spyOn(window, "confirm").mockReturnValue(true);
  alertSpy = vi.spyOn(window, "alert").mockReturnValue(undefined);
  openSpy = vi.spyOn(window, "open").mockReturnValue(null);
});

afterEach(() => {
  expect(confirmSpy).not.toHaveBeenCalled();
  expect(alertSpy).not.toHaveBeenCalled();
  expect(openSpy).not.toHaveBeenCalled();
  vi.restoreAllMocks();
  removeFakeHost();
  setState({ appInfo: null });
  document.body.innerHTML = "";
});

const opened = () => host.invoke.mock.calls.filter(([c]) => c === "open_path").map(([, a]) => a.path);
const browsed = () => host.shell.mock.calls.filter(([op]) => op === "openUrl").map(([, a]) => a?.url);

describe("hyperlinks in the terminal", () => {
  it("opens an https link with the system's browser on Ctrl+click", async () => {
    const s = await session();
    await print(s, osc8("https://example.org/docs", "the docs"));
    const [link] = await linksOn(s, 1);
    expect(link.text).toBe("https://example.org/docs");
    link.activate(new MouseEvent("click"), link.text);
    await settle(s);
    expect(browsed()).toEqual([]);
    link.activate(ctrlClick(), link.text);
    await settle(s);
    expect(browsed()).toEqual(["https://example.org/docs"]);
    s.dispose();
  });

  it("opens a file of this computer through the host, as ls --hyperlink writes it", async () => {
    const s = await session();
    await print(s, `${osc8("file://desk-7/home/me/a%20b.txt", "a b.txt")}  ${osc8("file:///tmp/x", "tmp x")}`);
    const links = await linksOn(s, 1);
    expect(links.map((l) => l.text)).toEqual(["file://desk-7/home/me/a%20b.txt", "file:///tmp/x"]);
    for (const link of links) link.activate(ctrlClick(), link.text);
    await settle(s);
    expect(opened()).toEqual(["/home/me/a b.txt", "/tmp/x"]);
    expect(notices).toEqual([]);
    s.dispose();
  });

  it("refuses other schemes and other hosts' files with a note", async () => {
    const s = await session();
    await print(s, `${osc8("javascript:alert(1)", "js")} ${osc8("file://nas/share/x", "share x")}`);
    const links = await linksOn(s, 1);
    expect(links).toHaveLength(2);
    for (const link of links) link.activate(ctrlClick(), link.text);
    await settle(s);
    expect(notices).toEqual([
      'Links to "javascript:" addresses aren\'t opened.',
      "This file is on another computer (nas), so it isn't opened here.",
    ]);
    expect(opened()).toEqual([]);
    expect(browsed()).toEqual([]);
    s.dispose();
  });

  it("shows the target on hover and hides it on leave", async () => {
    const s = await session();
    await print(s, osc8("file:///srv/report.pdf", "report"));
    const [link] = await linksOn(s, 1);
    link.hover!(new MouseEvent("mousemove"), link.text);
    const tip = s.element.querySelector<HTMLElement>("[data-testid=link-tip]")!;
    expect(tip.textContent).toBe("/srv/report.pdf\nCtrl+click to open");
    expect(tip.hidden).toBe(false);
    link.leave!(new MouseEvent("mouseleave"), link.text);
    expect(tip.hidden).toBe(true);
    s.dispose();
  });

  it("opens plain web addresses by the same rules and shows them on hover", async () => {
    const s = await session();
    await print(s, "see https://example.org/plain for more");
    const [link] = await linksOn(s, 1);
    expect(link.text).toBe("https://example.org/plain");
    link.hover!(new MouseEvent("mousemove"), link.text);
    expect(s.element.querySelector("[data-testid=link-tip]")!.textContent).toBe("https://example.org/plain\nCtrl+click to open");
    link.activate(ctrlClick(), link.text);
    await settle(s);
    expect(browsed()).toEqual(["https://example.org/plain"]);
    s.dispose();
  });
});
