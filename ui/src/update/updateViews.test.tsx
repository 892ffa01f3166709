// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import type { AppInfo } from "../core/types";
import { initialState, setState, store } from "../store/store";
import { installFakeHost, removeFakeHost } from "../testing/fakeHost";
import { renderRoot, type PageRoot } from "../testing/pageStubs";
import { UpdateDialog } from "./UpdateDialog";
import { UpdatePill } from "./UpdatePill";
import { UpdatesCard } from "./UpdatesCard";
import { cardStatusText, releaseNoteLines, type UpdateStatus } from "./updateState";
import { resetUpdates, updateStore } from "./updateStore";

const INFO: AppInfo = { version: "0.9.0", commit: "", automaticUpdates: true, dataDir: "/d", sshPath: "ssh", computerName: "pc", windowsBuild: 0 };

let page: PageRoot | null = null;

async function render(node: React.ReactNode, status: UpdateStatus, { automaticUpdates = true, dialog = false, configured = true } = {}) {
  installFakeHost((command) => (command === "update_configured" ? configured : null));
  setState({ appInfo: { ...INFO, automaticUpdates } });
  updateStore.setState({ status, dialog, configured });
  page = renderRoot();
  await act(async () => page!.root.render(node));
}

afterEach(async () => {
  await page?.unmount();
  page = null;
  resetUpdates();
  removeFakeHost();
  store.setState(initialState());
});

const $ = <T extends HTMLElement>(testId: string) => page!.host.querySelector<T>(`[data-testid="${testId}"]`);

describe("the title-bar pill", () => {
  it.each<[UpdateStatus, string | null, string | null, boolean]>([
    [{ kind: "idle" }, null, null, false],
    [{ kind: "checking" }, null, null, false],
    [{ kind: "upToDate", at: 0 }, null, null, false],
    [{ kind: "error", message: "x" }, null, null, false],
    [{ kind: "available", version: "1.2.0", notes: "" }, " Update 1.2.0", "A new version of Orvane is available", true],
    [{ kind: "downloading", version: "1.2.0", notes: "", received: 333, total: 1000 }, "33%", "Downloading the update", true],
    [{ kind: "downloading", version: "1.2.0", notes: "", received: 333, total: null }, "Downloading", "Downloading the update", true],
    [{ kind: "downloading", version: "1.2.0", notes: "", received: 0, total: 0 }, "Downloading", "Downloading the update", true],
    [{ kind: "ready", version: "1.2.0", notes: "" }, " Restart to update", "Orvane 1.2.0 is ready", true],
    [{ kind: "installing", version: "1.2.0" }, " Installing…", null, false],
  ])("%j", async (status, text, title, clickable) => {
    await render(<UpdatePill />, status);
    const pill = $<HTMLButtonElement>("update-pill");
    expect(pill?.textContent ?? null).toBe(text);
    if (!pill) return;
    expect(pill.getAttribute("title")).toBe(title);
    expect(pill.disabled).toBe(!clickable);
    await act(async () => pill.click());
    expect(updateStore.getState().dialog).toBe(clickable);
  });
});

describe("the update dialog", () => {
  it.each<[UpdateStatus, string | null, boolean, boolean]>([
    [{ kind: "available", version: "1.2.0", notes: "" }, "Restart and update", false, false],
    [{ kind: "downloading", version: "1.2.0", notes: "", received: 5, total: 10 }, "Restart and update", true, true],
    [{ kind: "ready", version: "1.2.0", notes: "" }, "Restart and update", false, false],
    [{ kind: "installing", version: "1.2.0" }, "Installing…", true, false],
  ])("%j", async (status, label, disabled, progress) => {
    await render(<UpdateDialog />, status, { dialog: true });
    expect(page!.host.textContent).toContain("Orvane 1.2.0 is available");
    expect(page!.host.textContent).toContain("You have 0.9.0.");
    const install = $<HTMLButtonElement>("update-install")!;
    expect(install.textContent).toBe(label);
    expect(install.disabled).toBe(disabled);
    expect(!!$("update-progress")).toBe(progress);
    await act(async () => $<HTMLButtonElement>("update-later")!.click());
    expect(updateStore.getState().dialog).toBe(false);
  });

  it.each<[UpdateStatus, boolean]>([
    [{ kind: "idle" }, false],
    [{ kind: "error", message: "x" }, false],
    [{ kind: "available", version: "1.2.0", notes: "" }, true],
  ])("shows for %j only while open", async (status, shows) => {
    await render(<UpdateDialog />, status, { dialog: true });
    expect(!!$("update-dialog")).toBe(shows);
  });

  it("slides its bar while the size is unknown", async () => {
    await render(<UpdateDialog />, { kind: "downloading", version: "1.2.0", notes: "", received: 5, total: null }, { dialog: true });
    expect($("update-progress")!.className).toContain("sliding");
  });

  it("shows release notes as text, never as markup", async () => {
    await render(<UpdateDialog />, { kind: "available", version: "1.2.0", notes: "- <b>bold</b>\r\n* two" }, { dialog: true });
    const items = [...$("update-notes")!.querySelectorAll("li")].map((li) => li.textContent);
    expect(items).toEqual(["<b>bold</b>", "two"]);
    expect($("update-notes")!.querySelector("b")).toBeNull();
  });

  it("sends a package manager's copy to its package manager instead of installing", async () => {
    await render(<UpdateDialog />, { kind: "available", version: "1.2.0", notes: "" }, { dialog: true, automaticUpdates: false });
    expect($("update-install")).toBeNull();
    expect($("update-package-manager")!.textContent).toContain("package manager");
  });

  it.each([
    [true, "You have 0.9.0. The update is signed by Orvane's publisher and checked before it installs."],
    [false, "You have 0.9.0."],
  ])("with automatic updates %s, says %j about the install", async (automaticUpdates, text) => {
    await render(<UpdateDialog />, { kind: "available", version: "1.2.0", notes: "" }, { dialog: true, automaticUpdates });
    expect($("update-version-note")!.textContent).toBe(text);
  });

  it("gives each note its own direction", async () => {
    await render(<UpdateDialog />, { kind: "available", version: "1.2.0", notes: "- שיפורים במסוף\n- Faster start" }, { dialog: true });
    expect($("update-notes")!.getAttribute("dir")).toBe("auto");
    expect([...$("update-notes")!.querySelectorAll("li")].map((li) => li.getAttribute("dir"))).toEqual(["auto", "auto"]);
  });
});

describe("the Updates card", () => {
  it.each<[string, UpdateStatus, { automaticUpdates?: boolean; configured?: boolean }, string, boolean]>([
    ["idle", { kind: "idle" }, {}, "Version 0.9.0 · Checks every six hours.", true],
    ["a package manager's copy", { kind: "idle" }, { automaticUpdates: false }, "Version 0.9.0 · Installed by your package manager", true],
    ["no feed", { kind: "idle" }, { configured: false }, "Version 0.9.0 · Updates aren't set up in this build.", false],
    ["checking", { kind: "checking" }, {}, "Version 0.9.0 · Checking…", true],
    ["available", { kind: "available", version: "1.2.0", notes: "" }, {}, "Version 0.9.0 · Orvane 1.2.0 is available.", true],
    ["an error", { kind: "error", message: "The update didn't download: gone" }, {}, "Version 0.9.0 · The update didn't download: gone", true],
  ])("%s", async (_what, status, options, line, controls) => {
    await render(<UpdatesCard />, status, options);
    expect($("updates-line")!.textContent).toContain(line);
    expect(!!$("updates-check-now")).toBe(controls);
    expect(!!$("updates-mode")).toBe(controls);
    if (controls) expect($<HTMLButtonElement>("updates-check-now")!.disabled).toBe(status.kind === "checking");
  });

  it("tells the time of the last check", () => {
    expect(cardStatusText({ kind: "upToDate", at: 5 }, true, true, (at) => `t${at}`)).toBe("Up to date (checked t5).");
  });
});

describe("release notes", () => {
  it.each<[string, string[]]>([
    ["", []],
    ["\n\n - \n•\n*", []],
    ["- Faster tabs\r\n* Fewer bugs\n• Better\n  plain  ", ["Faster tabs", "Fewer bugs", "Better", "plain"]],
    ["-no space", ["no space"]],
    ["a - b", ["a - b"]],
  ])("%j", (notes, lines) => {
    expect(releaseNoteLines(notes)).toEqual(lines);
  });
});
