// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { Connection, VaultSnapshot } from "../core/types";
import { getState, initialState, setState, store } from "../store/store";
import { installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import { renderRoot, stubMatchMedia, type PageRoot } from "../testing/pageStubs";

vi.mock("../workspace/workspace", async (original) => ({
  ...(await original<typeof import("../workspace/workspace")>()),
  openConnection: vi.fn(),
}));

const { Modals } = await import("../workspace/Modals");
const { openConnection } = await import("../workspace/workspace");

beforeAll(stubMatchMedia);

const stored: Connection = { id: "C1", name: "Web", host: "web.example", port: 22, user: "ana", auth: "password", tags: ["prod"], lastConnected: "2025-01-01T00:00:00Z", extra: 7 };
const snapshot = (connections: Connection[]): VaultSnapshot => ({ state: "open", encrypted: false, connections, error: null });

let page: PageRoot | null = null;
let host: FakeHost;

interface Answers {
  secretExists?: boolean;
  secretSet?: (args: Record<string, unknown>) => unknown;
}

async function openEditor(connection: Connection | null, answers: Answers = {}) {
  host = installFakeHost((command, args) => {
    switch (command) {
      case "vault_save": {
        const c = args.connection as Connection;
        return { ...c, id: c.id || "NEW1" };
      }
      case "connection_secret_exists":
        return answers.secretExists ?? false;
      case "connection_secret_set":
        return answers.secretSet ? answers.secretSet(args) : null;
      case "vault_snapshot":
        return snapshot([stored]);
      default:
        return null;
    }
  });
  setState({ vault: snapshot([stored]), modal: { kind: "connection", connection } });
  page = renderRoot();
  await act(async () => page!.root.render(<Modals />));
}

afterEach(async () => {
  await page?.unmount();
  page = null;
  removeFakeHost();
  vi.mocked(openConnection).mockClear();
  store.setState(initialState());
});

const $ = <T extends HTMLElement>(id: string) => page!.host.querySelector<T>(`[data-testid="${id}"]`);
const calls = () => host.invoke.mock.calls.map(([command, args]) => [command, args] as const);
const commands = () => calls().map(([c]) => c);

async function type(id: string, value: string) {
  const input = $<HTMLInputElement>(id)!;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function click(id: string) {
  await act(async () => $(id)!.click());
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

describe("the connection editor", () => {
  it("saves the connection first and only then its password, then takes a fresh snapshot", async () => {
    await openEditor(null);
    await type("editor-host", "db.example");
    await click("editor-auth-password");
    await type("editor-secret", "s3cret");
    await click("editor-save-connect");
    await settle();
    expect(commands()).toEqual(["vault_save", "connection_secret_set", "vault_snapshot"]);
    expect(calls()[1][1]).toEqual({ id: "NEW1", secret: "s3cret" });
    expect(getState().modal).toBeNull();
    expect(getState().toasts.map((t) => [t.text, t.tone])).toEqual([["Saved db.example", "success"]]);
    expect(openConnection).toHaveBeenCalledWith("NEW1", "tab");
  });

  it("keeps the connection's other keys and sends the tags split", async () => {
    await openEditor(stored);
    await type("editor-tags", "prod,  eu ,");
    await click("editor-save");
    await settle();
    expect(calls()[1]).toEqual(["vault_save", { connection: { ...stored, tags: ["prod", "eu"], identityFile: "", extraArguments: "" } }]);
    expect(getState().toasts.map((t) => t.text)).toEqual(["Updated Web"]);
  });

  it.each([
    ["switching to Automatic", async () => click("editor-auth-automatic"), [null]],
    ["Forget it", async () => click("editor-forget"), [null]],
    ["a new password after Forget it", async () => {
      await click("editor-forget");
      await type("editor-secret", "fresh");
    }, ["fresh"]],
    ["leaving the saved password alone", async () => {}, []],
  ])("%s decides what happens to the saved password", async (_, change, secrets) => {
    await openEditor(stored, { secretExists: true });
    await settle();
    expect($<HTMLInputElement>("editor-secret")!.placeholder).toBe("Saved on this computer (type to replace)");
    await change();
    await click("editor-save");
    await settle();
    const set = calls().filter(([c]) => c === "connection_secret_set").map(([, a]) => a.secret);
    expect(set).toEqual(secrets);
    expect(commands().indexOf("vault_save")).toBeLessThan(commands().indexOf("vault_snapshot"));
  });

  it.each([
    ["an empty host", "editor-host", "", "Enter the host to connect to."],
    ["a white-space host", "editor-host", "   ", "Enter the host to connect to."],
    ["port 0", "editor-port", "0", "The port is a number from 1 to 65535."],
    ["port 65536", "editor-port", "65536", "The port is a number from 1 to 65535."],
    ["an empty port", "editor-port", "", "The port is a number from 1 to 65535."],
    ["a host that ssh would read as an option", "editor-host", "-oProxyCommand=sh", "The host can't start with “-”: ssh would read it as an option."],
    ["a user that ssh would read as an option", "editor-user", "-l", "The user can't start with “-”: ssh would read it as an option."],
  ])("refuses %s: says why, both saves disabled, nothing saved", async (_, field, value, message) => {
    await openEditor(stored);
    await type(field, value);
    expect($("editor-problem")?.textContent).toBe(message);
    expect($<HTMLButtonElement>("editor-save")!.disabled).toBe(true);
    expect($<HTMLButtonElement>("editor-save-connect")!.disabled).toBe(true);
    await act(async () => $<HTMLFormElement>("connection-editor")!.requestSubmit());
    await settle();
    expect(commands()).not.toContain("vault_save");
  });

  it("keeps what was typed when the vault changes underneath", async () => {
    await openEditor(stored);
    await type("editor-name", "Typed name");
    await act(async () => setState({ vault: snapshot([{ ...stored, name: "Renamed elsewhere" }]) }));
    expect($<HTMLInputElement>("editor-name")!.value).toBe("Typed name");
  });

  it("stays open with the keyring's text when the password could not be stored, and a second Save updates the same connection", async () => {
    let failing = true;
    await openEditor(null, {
      secretSet: () => {
        if (failing) throw new Error("Couldn't save to your keyring: it is locked");
        return null;
      },
    });
    await type("editor-host", "db.example");
    await click("editor-auth-password");
    await type("editor-secret", "pw");
    await click("editor-save");
    await settle();
    expect($("editor-error")?.textContent).toBe("Couldn't save to your keyring: it is locked");
    expect(getState().modal?.kind).toBe("connection");
    failing = false;
    await click("editor-save");
    await settle();
    const saves = calls().filter(([c]) => c === "vault_save").map(([, a]) => (a.connection as Connection).id);
    expect(saves).toEqual(["", "NEW1"]);
    expect(getState().modal).toBeNull();
  });

  it("Delete closes the editor before asking; Cancel keeps the connection", async () => {
    await openEditor(stored);
    let modalWhenAsked: unknown = "not asked";
    host.shell.mockImplementation(async (op) => {
      if (op === "confirm") modalWhenAsked = getState().modal;
      return false;
    });
    await click("editor-delete");
    await settle();
    expect(modalWhenAsked).toBeNull();
    expect(commands()).not.toContain("vault_delete");
  });
});

describe("the passphrase dialog", () => {
  async function openPassphrase(change: boolean, unlock: () => unknown) {
    host = installFakeHost((command) => (command === "vault_set_passphrase" ? unlock() : null));
    setState({ vault: snapshot([]), modal: { kind: "passphrase", change } });
    page = renderRoot();
    await act(async () => page!.root.render(<Modals />));
  }

  it("seven characters keep Encrypt disabled; eight matching ones encrypt", async () => {
    const sealed = { ...snapshot([]), state: "unlocked", encrypted: true };
    await openPassphrase(false, () => sealed);
    await type("passphrase-first", "1234567");
    await type("passphrase-again", "1234567");
    expect($("passphrase-length")?.textContent).toBe("At least 8 characters.");
    expect($<HTMLButtonElement>("passphrase-submit")!.disabled).toBe(true);
    await type("passphrase-first", "12345678");
    await type("passphrase-again", "12345679");
    expect($("passphrase-mismatch")?.textContent).toBe("The two don't match.");
    await type("passphrase-again", "12345678");
    expect($<HTMLButtonElement>("passphrase-submit")!.textContent).toBe("Encrypt");
    await click("passphrase-submit");
    await settle();
    expect(calls()).toEqual([["vault_set_passphrase", { passphrase: "12345678" }]]);
    expect(getState().vault).toEqual(sealed);
    expect(getState().modal).toBeNull();
    expect(getState().toasts.map((t) => t.text)).toEqual(["Connections are encrypted"]);
  });

  it("shows the host's text and stays open when it fails", async () => {
    await openPassphrase(true, () => {
      throw new Error("Unlock the vault first.");
    });
    await type("passphrase-first", "abcdefgh");
    await type("passphrase-again", "abcdefgh");
    expect($<HTMLButtonElement>("passphrase-submit")!.textContent).toBe("Change");
    await click("passphrase-submit");
    await settle();
    expect($("passphrase-error")?.textContent).toBe("Unlock the vault first.");
    expect(getState().modal).toEqual({ kind: "passphrase", change: true });
  });
});
