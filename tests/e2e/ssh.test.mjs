// A saved SSH connection opened from the new-tab menu: the stored password comes from a private
// Secret Service through the app's own password helper, and the tab reaches the shell prompt of a
// real sshd on 127.0.0.1 without a key pressed. Needs root (a test account and sshd).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { startDisplay, launchApp, waitFor, makeTempDir, pressChord, typeText } from "./harness.mjs";
import { startSecretService } from "./secret-service.mjs";
import { createUser, startSshd } from "./sshd.mjs";

// Spaces, quotes, shell and SSH-ish symbols and a non-ASCII letter.
const PASSWORD = "c0rrect horse \"batt'ery\" $HOME & ;|\\ ü #!";
const USER = `orve2e${process.pid % 100000}`;
// The remote login shell's prompt names the account it runs as.
const PROMPT = `[remote \\u]\\$ `;
const promptShown = new RegExp(`\\[remote ${USER}\\]\\$ ?$`);

const asRoot = process.getuid?.() === 0;
let display;
let secrets;
let user;
let sshd;
let app;
let scratch;

before(async () => {
  if (!asRoot) return;
  display = await startDisplay();
  secrets = await startSecretService();
  user = createUser(USER, PASSWORD, { ".bash_profile": `PS1='${PROMPT}'\n` });
  sshd = await startSshd(USER);
  scratch = makeTempDir("orvane-e2e-ssh-");
  // No accessibility bus: the private session bus would start one for the app.
  app = await launchApp({ display: display.display, env: { ...secrets.env, NO_AT_BRIDGE: "1" } });
});

after(async () => {
  await app?.quit();
  await sshd?.stop();
  user?.remove();
  await secrets?.stop();
  display?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const state = () => app.ui("state()");
const screen = (id) => app.driver.executeScript("return window.__ORVANE_UI__.screenText(arguments[0])", id);
const css = (selector) => app.driver.findElement({ css: selector });

async function waitForPrompt(session) {
  let last = "";
  try {
    await waitFor(async () => promptShown.test((last = ((await screen(session)) ?? "").trimEnd())), {
      timeout: 30000,
      what: "the remote prompt",
    });
  } catch (error) {
    throw new Error(`${error.message}; the screen reads ${JSON.stringify(last)}; sshd wrote: ${sshd.log()}`);
  }
  // Nothing was asked in the terminal: the password helper answered, and the secret never showed.
  assert.ok(!last.includes(PASSWORD));
  assert.doesNotMatch(last, /password:/i);
}

const accepted = () => sshd.log().match(new RegExp(`Accepted password for ${USER} from 127\\.0\\.0\\.1`, "g"))?.length ?? 0;

function filesBelow(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name));
}

// A file's bytes, or none when the app replaced it (a save's temporary file renamed) after it was
// listed.
function bytesOf(file) {
  try {
    return readFileSync(file);
  } catch (error) {
    if (error.code === "ENOENT") return Buffer.alloc(0);
    throw error;
  }
}

test("a saved connection with a stored password opens from the new-tab menu at the remote prompt", { skip: !asRoot && "needs root for useradd and sshd" }, async () => {
  const connection = {
    id: "",
    name: "E2E box",
    host: "127.0.0.1",
    port: sshd.port,
    user: USER,
    auth: "password",
    identityFile: "",
    tags: [],
    extraArguments: `-o UserKnownHostsFile=${path.join(scratch, "known_hosts")} -o StrictHostKeyChecking=accept-new`,
  };
  const saved = await app.invoke("vault_save", { connection });
  assert.ok(saved.ok?.id, JSON.stringify(saved));
  assert.deepEqual(await app.invoke("connection_secret_set", { id: saved.ok.id, secret: PASSWORD }), { ok: null });
  assert.deepEqual(await app.invoke("connection_secret_exists", { id: saved.ok.id }), { ok: true });

  await waitFor(async () => (await state()).tabs.length === 1, { what: "the first tab" });
  await css("[data-testid=new-tab-menu-button]").click();
  const item = await waitFor(
    async () => {
      const items = await app.driver.findElements({ css: "[data-testid=new-tab-connection]" });
      return items.length === 1 && items[0];
    },
    { what: "the connection in the new-tab menu" },
  );
  assert.equal(await item.getText(), "E2E box");
  await item.click();

  const tab = await waitFor(
    async () => {
      const s = await state();
      return s.tabs.length === 2 && s.tabs.find((t) => t.id === s.activeTab);
    },
    { what: "the connection's tab" },
  );
  await waitForPrompt(tab.focused);
  assert.equal(accepted(), 1);
  const title = await css(`[data-testid=tab][data-tab="${tab.id}"] [data-testid=tab-title]`).getAttribute("textContent");
  assert.equal(title, "E2E box");

  // The launch stamped the connection; the secret stayed in the Secret Service.
  const snapshot = await app.invoke("vault_snapshot");
  assert.match(snapshot.ok.connections[0].lastConnected, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  const files = [app.dataDir, app.runtimeDir, app.home].flatMap(filesBelow);
  assert.ok(files.some((f) => f.endsWith("connections.json")), files.join(", "));
  const secret = Buffer.from(PASSWORD);
  assert.deepEqual(
    files.filter((f) => bytesOf(f).includes(secret)),
    [],
  );
});

test("the palette opens the same connection in a split beside it", { skip: !asRoot && "needs root for useradd and sshd" }, async () => {
  const alone = (await state()).tabs.find((t) => t.id === "tab2");
  assert.equal(alone?.sessions.length, 1);
  await pressChord(app.driver, "Ctrl+Shift+P");
  await typeText(app.driver, "connect in a split");
  await waitFor(
    () =>
      app.driver.executeScript(
        "return document.querySelector('.palette-row.selected .palette-title')?.textContent === 'Connect in a split: E2E box'",
      ),
    { what: "the connection's split item selected in the palette" },
  );
  await typeText(app.driver, "\n");
  const tab = await waitFor(
    async () => {
      const t = (await state()).tabs.find((x) => x.id === "tab2");
      return t.sessions.length === 2 && t;
    },
    { what: "the split" },
  );
  assert.notEqual(tab.focused, alone.sessions[0]);
  await waitForPrompt(tab.focused);
  assert.equal(accepted(), 2);
});
