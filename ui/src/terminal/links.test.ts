// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  MAX_LINK_LENGTH,
  OPEN_HINT,
  hyperlinkHandler,
  linkDescription,
  linkTarget,
  terminalLinkTip,
  type LinkOpeners,
  type LinkTarget,
} from "./links";

const range = { start: { x: 1, y: 1 }, end: { x: 5, y: 1 } };

function click(init: MouseEventInit = { ctrlKey: true }): MouseEvent {
  return new MouseEvent("click", init);
}

function openers(computer = "Desk-7") {
  const notices: string[] = [];
  const fake = {
    openUrl: vi.fn<(url: string) => Promise<void>>(() => Promise.resolve()),
    openPath: vi.fn<(path: string) => Promise<"file" | "folder" | null>>(() => Promise.resolve("file")),
    computerName: () => computer,
    notice: vi.fn((text: string) => void notices.push(text)),
  } satisfies LinkOpeners;
  return { fake, notices };
}

async function settle() {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}

const CONTROLS = "This link has control characters in it, so it isn't opened.";

describe("linkTarget", () => {
  it.each<[string, string, LinkTarget]>([
    ["https", "https://example.org/a?b=1#c", { kind: "web", url: "https://example.org/a?b=1#c" }],
    ["http", "HTTP://Example.org", { kind: "web", url: "http://example.org/" }],
    ["file, no host", "file:///tmp/notes.txt", { kind: "file", path: "/tmp/notes.txt" }],
    ["file, localhost", "file://localhost/tmp/a%20b.txt", { kind: "file", path: "/tmp/a b.txt" }],
    ["file, this computer", "file://desk-7/home/me/r%C3%A9sum%C3%A9.pdf", { kind: "file", path: "/home/me/résumé.pdf" }],
    ["file, this computer in other case", "file://DESK-7/srv", { kind: "file", path: "/srv" }],
    [
      "file, another computer",
      "file://build-box/etc/passwd",
      { kind: "refused", reason: "This file is on another computer (build-box), so it isn't opened here." },
    ],
    ["javascript", "javascript:alert(1)", { kind: "refused", reason: 'Links to "javascript:" addresses aren\'t opened.' }],
    ["data", "data:text/html,<script>alert(1)</script>", { kind: "refused", reason: 'Links to "data:" addresses aren\'t opened.' }],
    ["mail", "mailto:a@b.org", { kind: "refused", reason: 'Links to "mailto:" addresses aren\'t opened.' }],
    ["custom scheme", "vscode://x/y", { kind: "refused", reason: 'Links to "vscode:" addresses aren\'t opened.' }],
    ["too long", `https://example.org/${"a".repeat(MAX_LINK_LENGTH)}`, { kind: "refused", reason: "This link is too long to open." }],
    ["new line", "https://example.org/\nx", { kind: "refused", reason: CONTROLS }],
    ["escape", "https://example.org/\x1b[31m", { kind: "refused", reason: CONTROLS }],
    ["C1 control", "https://example.org/\x9b31m", { kind: "refused", reason: CONTROLS }],
    ["reordering mark", "https://example.org/\u202etxt.exe", { kind: "refused", reason: CONTROLS }],
    ["encoded control in a file path", "file:///tmp/a%0Ab", { kind: "refused", reason: CONTROLS }],
    ["encoded NUL in a file path", "file:///tmp/a%00b", { kind: "refused", reason: CONTROLS }],
    ["bad escape in a file path", "file:///tmp/%E0%A4%A", { kind: "refused", reason: "This link isn't a valid address, so it isn't opened." }],
    ["no scheme", "/tmp/x", { kind: "refused", reason: "This link isn't a valid address, so it isn't opened." }],
  ])("%s", (_, uri, target) => {
    expect(linkTarget(uri, "Desk-7")).toEqual(target);
  });

  it("takes a link of the largest length", () => {
    const uri = `https://example.org/${"a".repeat(MAX_LINK_LENGTH - 20)}`;
    expect(uri.length).toBe(MAX_LINK_LENGTH);
    expect(linkTarget(uri, "")).toEqual({ kind: "web", url: uri });
  });

  it("without a computer name takes only links without a host or to localhost", () => {
    expect(linkTarget("file:///x", "")).toEqual({ kind: "file", path: "/x" });
    expect(linkTarget("file://localhost/x", "")).toEqual({ kind: "file", path: "/x" });
    expect(linkTarget("file://desk-7/x", "").kind).toBe("refused");
  });
});

describe("the hyperlink handler", () => {
  let confirmSpy: ReturnType<typeof vi.spyOn>;
  let alertSpy: ReturnType<typeof vi.spyOn>;
  let promptSpy: ReturnType<typeof vi.spyOn>;
  let openSpy: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    confirmSpy = vi.spyOn(window, "confirm").mockReturnValue(true);
    alertSpy = vi.spyOn(window, "alert").mockReturnValue(undefined);
    promptSpy = vi.spyOn(window, "prompt").mockReturnValue(null);
    openSpy = vi.spyOn(window, "open").mockReturnValue(null);
  });

  afterEach(() => {
    expect(confirmSpy).not.toHaveBeenCalled();
    expect(alertSpy).not.toHaveBeenCalled();
    expect(promptSpy).not.toHaveBeenCalled();
    expect(openSpy).not.toHaveBeenCalled();
    vi.restoreAllMocks();
    document.body.innerHTML = "";
  });

  const tip = { show: vi.fn(), hide: vi.fn() };

  it.each<[string, string, { url?: string; path?: string; notice?: string }]>([
    ["https opens with the system's handler", "https://example.org/x", { url: "https://example.org/x" }],
    ["a local file opens through the host", "file://localhost/tmp/a%20b", { path: "/tmp/a b" }],
    ["a file on this computer opens through the host", "file://desk-7/tmp/x", { path: "/tmp/x" }],
    ["a file of another host is refused", "file://other/tmp/x", { notice: "This file is on another computer (other), so it isn't opened here." }],
    ["javascript is refused", "javascript:alert(1)", { notice: 'Links to "javascript:" addresses aren\'t opened.' }],
    ["data is refused", "data:text/plain,hi", { notice: 'Links to "data:" addresses aren\'t opened.' }],
    ["an over-long link is refused", `https://x.org/${"y".repeat(3000)}`, { notice: "This link is too long to open." }],
    ["control characters are refused", "https://x.org/\x07", { notice: CONTROLS }],
  ])("%s", async (_, uri, expected) => {
    const { fake, notices } = openers();
    const handler = hyperlinkHandler(fake, tip);
    expect(handler.allowNonHttpProtocols).toBe(true);
    handler.activate(click(), uri, range);
    await settle();
    expect(fake.openUrl.mock.calls).toEqual(expected.url ? [[expected.url]] : []);
    expect(fake.openPath.mock.calls).toEqual(expected.path ? [[expected.path]] : []);
    expect(notices).toEqual(expected.notice ? [expected.notice] : []);
  });

  it("opens only on Ctrl+click, as plain web addresses do", async () => {
    const { fake, notices } = openers();
    const handler = hyperlinkHandler(fake, tip);
    handler.activate(click({}), "https://example.org/", range);
    handler.activate(click({ ctrlKey: true, altKey: true }), "https://example.org/", range);
    handler.activate(click({}), "javascript:alert(1)", range);
    await settle();
    expect(fake.openUrl).not.toHaveBeenCalled();
    expect(notices).toEqual([]);
  });

  it("says when a program's folder was opened instead of the program", async () => {
    const { fake, notices } = openers();
    fake.openPath.mockResolvedValue("folder");
    hyperlinkHandler(fake, tip).activate(click(), "file:///usr/bin/tool", range);
    await settle();
    expect(notices).toEqual(["That file is a program, so its folder was opened instead."]);
  });

  it("tells the host's error when opening fails", async () => {
    const { fake, notices } = openers();
    fake.openPath.mockRejectedValue("No such file or directory");
    fake.openUrl.mockRejectedValue("no browser");
    const handler = hyperlinkHandler(fake, tip);
    handler.activate(click(), "file:///gone", range);
    handler.activate(click(), "https://example.org/", range);
    await settle();
    expect(notices.sort()).toEqual([
      "The link couldn't be opened: No such file or directory",
      "The link couldn't be opened: no browser",
    ]);
  });

  it("shows the target while the pointer is on the link", () => {
    const { fake } = openers();
    const element = document.createElement("div");
    document.body.appendChild(element);
    const handler = hyperlinkHandler(fake, terminalLinkTip(() => element));
    handler.hover!(click({}), "file://desk-7/home/me/a%20b.txt", range);
    const shown = element.querySelector<HTMLElement>("[data-testid=link-tip]")!;
    expect(shown.classList.contains("xterm-hover")).toBe(true);
    expect(shown.hidden).toBe(false);
    expect(shown.textContent).toBe(`/home/me/a b.txt\n${OPEN_HINT}`);
    handler.hover!(click({}), "javascript:alert(1)", range);
    expect(shown.textContent).toBe('javascript:alert(1)\nLinks to "javascript:" addresses aren\'t opened.');
    handler.leave!(click({}), "javascript:alert(1)", range);
    expect(shown.hidden).toBe(true);
    expect(element.querySelectorAll("[data-testid=link-tip]")).toHaveLength(1);
    expect(fake.openUrl).not.toHaveBeenCalled();
  });
});

describe("linkDescription", () => {
  it("shows control characters as replacement marks and shortens long links", () => {
    expect(linkDescription("https://x.org/\x1b]0;t\x07", "")).toBe(`https://x.org/\uFFFD]0;t\uFFFD\n${CONTROLS}`);
    const long = linkDescription(`https://x.org/${"a".repeat(500)}`, "").split("\n")[0];
    expect(long).toHaveLength(201);
    expect(long.endsWith("…")).toBe(true);
  });
});
