// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, describe, expect, it, onTestFinished, vi } from "vitest";
import type { Connection, VaultSnapshot } from "../core/types";
import { getState, initialState, setState, store } from "../store/store";
import { installFakeHost, removeFakeHost, type FakeHost, type Responder } from "../testing/fakeHost";
import { renderRoot, stubMatchMedia, stubScrollIntoView, type PageRoot } from "../testing/pageStubs";

vi.mock("../workspace/workspace", async (original) => ({
  ...(await original<typeof import("../workspace/workspace")>()),
  openConnection: vi.fn(),
}));

const { ConnectionsPanel } = await import("./ConnectionsPanel");
const { ConnectionMenu } = await import("./ConnectionMenu");
const { openConnection } = await import("../workspace/workspace");

beforeAll(() => {
  stubMatchMedia();
  stubScrollIntoView();
});

const list: Connection[] = [
  { id: "B", name: "beta", host: "b.example", user: "root", port: 2222 },
  { id: "A", name: "", host: "alpha-2", user: "deploy", tags: ["db"] },
  { id: "C", name: "gamma", host: "c.example" },
];
const snapshot = (over: Partial<VaultSnapshot> = {}): VaultSnapshot => ({ state: "open", encrypted: false, connections: list, error: null, ...over });

let page: PageRoot | null = null;
let host: FakeHost;

async function mount(vault: VaultSnapshot | null, respond: Responder = () => null) {
  host = installFakeHost(respond);
  setState({ vault });
  page = renderRoot();
  await act(async () =>
    page!.root.render(
      <>
        <ConnectionsPanel />
        <ConnectionMenu />
      </>,
    ),
  );
}

afterEach(async () => {
  await page?.unmount();
  page = null;
  removeFakeHost();
  vi.mocked(openConnection).mockClear();
  store.setState(initialState());
});

const $ = <T extends HTMLElement>(id: string) => page!.host.querySelector<T>(`[data-testid="${id}"]`);
const names = () => [...page!.host.querySelectorAll('[data-testid="connection-name"]')].map((e) => e.textContent);
const targets = () => [...page!.host.querySelectorAll('[data-testid="connection-target"]')].map((e) => e.textContent);

async function type(id: string, value: string) {
  const input = $<HTMLInputElement>(id)!;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function key(id: string, k: string) {
  await act(async () => $(id)!.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true })));
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

describe("the connections panel", () => {
  it("lists by display name with the target and port suffix", async () => {
    await mount(snapshot());
    expect(names()).toEqual(["beta", "deploy@alpha-2", "gamma"]);
    expect(targets()).toEqual(["root@b.example:2222", "deploy@alpha-2", "c.example"]);
    const avatars = [...page!.host.querySelectorAll(".conn-avatar")].map((e) => e.textContent);
    expect(avatars).toEqual(["B", "A2", "G"]);
  });

  it("keeps the last-connected label up to date while it shows", async () => {
    vi.useFakeTimers({ now: new Date("2025-03-10T12:00:01Z") });
    onTestFinished(() => {
      vi.useRealTimers();
    });
    await mount(snapshot({ connections: [{ id: "A", name: "alpha", host: "a", lastConnected: "2025-03-10T12:00:00Z" }] }));
    const label = () => page!.host.querySelector(".conn-last")?.textContent;
    expect(label()).toBe("1 second ago");
    for (const [ms, text] of [
      [5_000, "6 seconds ago"],
      [120_000, "2 minutes ago"],
    ] as const) {
      // Each renewal is set up once the one before has been drawn.
      for (let left = ms; left > 0; left -= 1000) await act(async () => {
          vi.advanceTimersByTime(Math.min(left, 1000));
        });
      expect(label()).toBe(text);
    }
  });

  it.each([
    [null, "connections-empty"],
    [snapshot({ connections: [] }), "connections-empty"],
    [snapshot({ state: "locked", encrypted: true, connections: [] }), "unlock-form"],
    [snapshot(), "connections-list"],
  ])("shows the body that applies (%#)", async (vault, body) => {
    await mount(vault);
    expect($(body)).not.toBeNull();
    expect($<HTMLButtonElement>("new-connection")!.disabled).toBe(vault?.state === "locked");
  });

  it("finds a connection by a tag, ignoring case, and says when nothing matches", async () => {
    await mount(snapshot());
    await type("connections-search", "DB");
    expect(names()).toEqual(["deploy@alpha-2"]);
    await type("connections-search", "zzz");
    expect($("connections-no-match")?.textContent).toBe("Nothing matches “zzz”.");
    await key("connections-search", "Escape");
    expect($<HTMLInputElement>("connections-search")!.value).toBe("");
    expect(names()).toHaveLength(3);
  });

  it("Enter opens the first match without a selection, and the selected one after the arrows", async () => {
    await mount(snapshot());
    await type("connections-search", "a");
    await key("connections-search", "Enter");
    expect(openConnection).toHaveBeenLastCalledWith("B", "tab");
    await key("connections-search", "ArrowDown");
    await key("connections-search", "ArrowDown");
    await key("connections-search", "Enter");
    expect(openConnection).toHaveBeenLastCalledWith("A", "tab");
    expect(page!.host.querySelector(".conn-row.selected")?.getAttribute("data-id")).toBe("A");
  });

  it("the shield opens the settings at the page with the vault card", async () => {
    await mount(snapshot());
    await act(async () => $<HTMLButtonElement>("vault-encryption-button")!.click());
    expect(getState().modal).toEqual({ kind: "settings", section: "connections" });
  });

  it("shows the vault's own problem with what can be done about it", async () => {
    await mount(snapshot({ connections: [], error: "Couldn't save the connections: disk full" }));
    setState({ appInfo: { dataDir: "/home/ana/.local/share/orvane" } as never });
    await settle();
    const notice = $("connections-error")!.textContent;
    expect(notice).toContain("Couldn't save the connections: disk full");
    expect(notice).toContain("Check that /home/ana/.local/share/orvane can be written to");
  });

  it("unlocks: the host's text on a wrong passphrase, the new snapshot and an empty field on the right one", async () => {
    await mount(snapshot({ state: "locked", encrypted: true, connections: [] }), (command, args) => {
      if (command !== "vault_unlock") return null;
      if (args.passphrase !== "right one") throw new Error("The passphrase is wrong.");
      return snapshot({ state: "unlocked", encrypted: true });
    });
    expect($<HTMLButtonElement>("unlock-button")!.disabled).toBe(true);
    await type("unlock-passphrase", "wrong");
    await act(async () => $<HTMLButtonElement>("unlock-button")!.click());
    await settle();
    expect($("unlock-error")?.textContent).toBe("The passphrase is wrong.");
    expect(getState().vault?.state).toBe("locked");
    await type("unlock-passphrase", "right one");
    await act(async () => $<HTMLButtonElement>("unlock-button")!.click());
    await settle();
    expect(getState().vault?.state).toBe("unlocked");
    expect(names()).toHaveLength(3);
  });

  it("the row menu copies the ssh command and deletes only after the confirmation", async () => {
    let confirmed = false;
    await mount(snapshot());
    host.shell.mockImplementation(async (op) => (op === "confirm" ? confirmed : null));
    const row = page!.host.querySelector('[data-testid="connection-row"][data-id="B"]')!;
    const openMenu = () => act(async () => row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 10, clientY: 10 })));
    const entry = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('[data-testid="connection-menu"] button')].find((b) => b.textContent === text)!;

    await openMenu();
    await act(async () => entry("Copy ssh command").click());
    expect(host.shell).toHaveBeenCalledWith("clipboardWrite", { text: "ssh -p 2222 root@b.example" });
    expect(getState().contextMenu).toBeNull();

    await openMenu();
    await act(async () => entry("Delete…").click());
    await settle();
    expect(host.shell).toHaveBeenCalledWith("confirm", { message: "Delete “beta”? Its saved password on this computer goes too.", title: "Delete connection", okLabel: "Delete" });
    expect(host.invoke.mock.calls.map(([c]) => c)).not.toContain("vault_delete");

    confirmed = true;
    await openMenu();
    await act(async () => entry("Delete…").click());
    await settle();
    expect(host.invoke).toHaveBeenCalledWith("vault_delete", { id: "B" });
    expect(getState().toasts.map((t) => t.text)).toEqual(["Deleted beta"]);
  });
});
