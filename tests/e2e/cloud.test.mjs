// Cloud sync between two PCs: two copies of the program, each with its own data folder, keyring
// and browser, signed in to one real orvane-cloud on 127.0.0.1 through a loopback stand-in for
// Google. Each signs in from the cloud sync card with a scripted browser that follows the
// redirect back to the program; a connection saved on one shows on the other; edits on both while
// apart stop the second at the conflict notice, and each of its two answers leaves both PCs and
// the service holding the same vault file, byte for byte.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchApp, makeTempDir, openSecondWindow, pressChord, screenshot, startDisplay, waitFor } from "./harness.mjs";
import { startSecretService } from "./secret-service.mjs";
import { startProvider } from "./cloud-provider.mjs";
import { serviceBinary, startCloudService } from "./cloud-service.mjs";

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../build/screenshots");
const CLIENT_ID = "123456789012-e2etestclient0000000000000000000.apps.googleusercontent.com";
const ACCOUNT = { sub: "e2e-user-1", email: "ada@example.org" };
const PASSPHRASE = "two pcs, one vault";

const skip = !existsSync(serviceBinary) && `no orvane-cloud at ${serviceBinary}`;
let display;
let provider;
let service;
const pcs = {};

/**
 * A browser for one PC: the system's URL opener finds it through the PC's own XDG folders. Like a
 * user who is already signed in to the provider, it follows every redirect to the program's
 * listener and keeps the page it ends on; while its folder holds a file "away", it only notes the
 * address, like a user who walked off from the sign-in page.
 */
function browserFolders(name) {
  const root = makeTempDir(`orvane-e2e-browser-${name}-`);
  const script = path.join(root, "e2e-browser");
  writeFileSync(
    script,
    `#!/bin/sh\necho "$1" >> "${root}/opened"\n[ -e "${root}/away" ] && exit 0\nexec curl -sS -L --max-time 60 -o "${root}/page.html" "$1"\n`,
  );
  chmodSync(script, 0o755);
  mkdirSync(path.join(root, "data/applications"), { recursive: true });
  mkdirSync(path.join(root, "config"), { recursive: true });
  writeFileSync(
    path.join(root, "data/applications/e2e-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=E2E browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  writeFileSync(
    path.join(root, "config/mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=e2e-browser.desktop\nx-scheme-handler/https=e2e-browser.desktop\n",
  );
  const opened = () => (existsSync(path.join(root, "opened")) ? readFileSync(path.join(root, "opened"), "utf8").split("\n").filter(Boolean) : []);
  return {
    root,
    opened,
    away: (on) => (on ? writeFileSync(path.join(root, "away"), "") : rmSync(path.join(root, "away"), { force: true })),
    env: { XDG_DATA_HOME: path.join(root, "data"), XDG_CONFIG_HOME: path.join(root, "config") },
    page: () => (existsSync(path.join(root, "page.html")) ? readFileSync(path.join(root, "page.html"), "utf8") : ""),
  };
}

async function startPc(name) {
  const secrets = await startSecretService();
  const browser = browserFolders(name);
  const app = await launchApp({
    display: display.display,
    env: {
      ...secrets.env,
      ...browser.env,
      NO_AT_BRIDGE: "1",
      COMPUTERNAME: name,
      ORVANE_CLOUD_URL: service.url,
      ORVANE_CLOUD_GOOGLE_ORIGIN: provider.origin,
    },
  });
  await waitFor(async () => (await app.ui("state()")).tabs.length === 1, { what: `${name}'s first tab` });
  return { name, app, secrets, browser };
}

before(async () => {
  if (skip) return;
  mkdirSync(shots, { recursive: true });
  display = await startDisplay();
  provider = await startProvider({ clientId: CLIENT_ID, account: ACCOUNT });
  service = await startCloudService({ clientId: CLIENT_ID, provider });
  pcs.a = await startPc("DESK-A");
  pcs.b = await startPc("LAPTOP-B");
});

after(async () => {
  for (const pc of Object.values(pcs)) {
    await pc.app.quit();
    await pc.secrets.stop();
  }
  await service?.stop();
  await provider?.stop();
  display?.stop();
});

const js = (pc, script, ...args) => pc.app.driver.executeScript(script, ...args);
const q = (pc, selector) => js(pc, `return document.querySelector(${JSON.stringify(selector)})`);
const textOf = (pc, selector) => js(pc, `return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
const click = async (pc, selector) => (await waitFor(() => q(pc, selector), { what: `${selector} on ${pc.name}` })).click();
const cloud = async (pc) => (await pc.app.invoke("cloud_snapshot")).ok;
const vault = async (pc) => (await pc.app.invoke("vault_snapshot")).ok;
const vaultFile = (pc) => readFileSync(path.join(pc.app.dataDir, "connections.json"));
const names = async (pc) => (await vault(pc)).connections.map((c) => c.name).sort();

async function until(pc, what, predicate, timeout = 60000) {
  let last;
  try {
    return await waitFor(async () => predicate((last = await cloud(pc))), { timeout, what: `${what} on ${pc.name}` });
  } catch (error) {
    throw new Error(`${error.message}; the cloud state is ${JSON.stringify(last)}`);
  }
}
const upToDate = (pc) => until(pc, "an up-to-date sync", (c) => c.status.kind === "upToDate");

/**
 * The PC's window as the display shows it, once it is in front and has drawn. Both windows share
 * the display, so the one photographed is raised first.
 */
async function shot(pc, name) {
  await pc.app.shell("window.setFocus");
  await waitFor(() => js(pc, "return document.hasFocus()"), { what: `${pc.name} in front` });
  await pc.app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));`);
  screenshot(display.display, path.join(shots, name));
}

async function openConnectionsPanel(pc) {
  if (await q(pc, "[data-testid=connections-panel]")) return;
  await pc.app.shell("window.setFocus");
  await pressChord(pc.app.driver, "Ctrl+Shift+K");
  await waitFor(() => q(pc, "[data-testid=connections-panel]"), { what: `${pc.name}'s connections panel` });
}

async function closeDialog(pc) {
  if (!(await q(pc, "[data-testid=settings-dialog]"))) return;
  await click(pc, '[data-testid=settings-dialog] button[title="Close (Esc)"]');
  await waitFor(async () => !(await q(pc, "[data-testid=settings-dialog]")), { what: `${pc.name}'s settings to close` });
}

/** From the panel's footer to the card, then through the browser and back, signed in. */
async function signInFromCard(pc) {
  await openConnectionsPanel(pc);
  assert.equal(await textOf(pc, "[data-testid=sync-text]"), "Not synced");
  await click(pc, "[data-testid=sync-footer-button]");
  await waitFor(async () => (await textOf(pc, ".settings-heading")) === "Connections & sync", { what: `${pc.name}'s settings page` });
  await click(pc, "[data-testid=cloud-sign-in-google]");
  await waitFor(async () => (await textOf(pc, "[data-testid=cloud-account]")) === `${ACCOUNT.email} via Google`, {
    timeout: 60000,
    what: `${pc.name}'s card to show the account`,
  });
  // The browser shows the program's own page once it is back.
  await waitFor(() => /Signed in\. You can close this tab and return to Orvane\./.test(pc.browser.page()), { what: `${pc.name}'s browser page` });
}

async function sameEverywhere(what) {
  const stored = await service.storedVault(ACCOUNT);
  assert.equal(stored.status, 200, `${what}: the service has a vault`);
  const a = vaultFile(pcs.a);
  const b = vaultFile(pcs.b);
  assert.ok(a.equals(stored.body), `${what}: ${pcs.a.name} holds the cloud copy`);
  assert.ok(b.equals(stored.body), `${what}: ${pcs.b.name} holds the cloud copy`);
  return stored;
}

async function saveConnection(pc, name, host) {
  const saved = await pc.app.invoke("vault_save", { connection: { id: "", name, host, port: 22, user: "deploy", auth: "automatic", identityFile: "", tags: [], extraArguments: "" } });
  assert.ok(saved.ok, `saving ${name} on ${pc.name}: ${saved.err}`);
  return saved.ok;
}

async function rename(pc, connection, name) {
  const saved = await pc.app.invoke("vault_save", { connection: { ...connection, name } });
  assert.ok(saved.ok, `renaming on ${pc.name}: ${saved.err}`);
  return saved.ok;
}

test("both PCs sign in from the card through the browser; a connection saved on one shows on the other", { skip }, async () => {
  const { a, b } = pcs;
  // Only a sealed vault travels.
  assert.ok((await a.app.invoke("vault_set_passphrase", { passphrase: PASSPHRASE })).ok);
  await saveConnection(a, "Build box", "build.example.net");

  await signInFromCard(a);
  // The cloud was empty: the sign-in's download finds nothing and this PC's vault goes up.
  await upToDate(a);
  await waitFor(async () => /^Synced /.test(await textOf(a, "[data-testid=cloud-state]")), { what: "the card's sync line" });
  assert.match(await textOf(a, "[data-testid=cloud-state]"), /· this PC is “DESK-A”$/);
  await shot(a, "cloud-card-signed-in.png");
  await closeDialog(a);

  await signInFromCard(b);
  await upToDate(b);
  // The downloaded vault is sealed with a passphrase this PC has never been given.
  await waitFor(async () => (await vault(b)).state === "locked", { what: "the downloaded vault, locked on LAPTOP-B" });
  assert.equal((await b.app.invoke("vault_unlock", { passphrase: PASSPHRASE })).ok?.state, "unlocked");
  await closeDialog(b);
  await openConnectionsPanel(b);
  await waitFor(async () => JSON.stringify(await js(b, "return [...document.querySelectorAll('[data-testid=connection-name]')].map((e) => e.textContent)")) === '["Build box"]', {
    what: "the connection in LAPTOP-B's panel",
  });
  await waitFor(async () => /^Synced /.test(await textOf(b, "[data-testid=sync-text]")), { what: "LAPTOP-B's footer" });
  assert.equal(await js(b, "return document.querySelector('[data-testid=sync-text]').title"), ACCOUNT.email);
  await shot(b, "cloud-footer-label.png");
  const stored = await sameEverywhere("after the first sync");
  assert.equal(stored.updatedBy, "DESK-A");

  // A new connection on the second PC reaches the first at its next sync.
  await saveConnection(b, "Home NAS", "192.168.1.20");
  await waitFor(async () => (await service.storedVault(ACCOUNT)).updatedBy === "LAPTOP-B", { what: "LAPTOP-B's upload at the service" });
  await openConnectionsPanel(a);
  await click(a, "[data-testid=sync-footer-button]");
  await click(a, "[data-testid=cloud-sync-now]");
  await waitFor(async () => JSON.stringify(await names(a)) === '["Build box","Home NAS"]', { what: "Home NAS on DESK-A" });
  await upToDate(a);
  await closeDialog(a);
  await sameEverywhere("after a sync now");
});

// Edits on both PCs while they are apart: DESK-A's reaches the cloud first, so LAPTOP-B's upload
// meets a newer copy and LAPTOP-B asks which one wins.
const conflictCases = [
  { choice: "Use the cloud copy", button: "conflict-use-cloud", winner: "a" },
  { choice: "Keep this PC's", button: "conflict-keep-local", winner: "b" },
];

for (const { choice, button, winner } of conflictCases) {
  test(`edits on both PCs: "${choice}" leaves both PCs and the service with the same vault`, { skip }, async () => {
    const { a, b } = pcs;
    const [onA] = (await vault(a)).connections.filter((c) => c.name.startsWith("Build box"));
    const [onB] = (await vault(b)).connections.filter((c) => c.name.startsWith("Build box"));
    const nameA = `Build box (DESK-A ${button})`;
    const nameB = `Build box (LAPTOP-B ${button})`;
    const before = (await service.storedVault(ACCOUNT)).version;

    await rename(a, onA, nameA);
    await waitFor(async () => (await service.storedVault(ACCOUNT)).version > before, { what: "DESK-A's edit at the service" });
    await upToDate(a);

    await openConnectionsPanel(b);
    await rename(b, onB, nameB);
    await until(b, "the conflict", (c) => c.status.kind === "conflict");
    const notice = await waitFor(() => textOf(b, "[data-testid=conflict-notice]"), { what: "the conflict notice in LAPTOP-B's panel" });
    assert.match(notice, /^Connections changed in two places\. DESK-A saved newer connections, and this PC has changes of its own\. Which copy should win\?/);
    assert.equal(await textOf(b, "[data-testid=sync-text]"), "Needs your choice");
    if (winner === "a") await shot(b, "cloud-conflict-notice.png");

    await click(b, `[data-testid=${button}]`);
    await upToDate(b);
    await waitFor(async () => !(await q(b, "[data-testid=conflict-notice]")), { what: "the notice to go" });
    if (winner === "b") {
      // The cloud now holds LAPTOP-B's copy; DESK-A takes it at its next sync.
      assert.ok((await a.app.invoke("cloud_sync_now")).ok);
      await upToDate(a);
    }
    const expected = winner === "a" ? nameA : nameB;
    await waitFor(async () => (await names(a)).includes(expected) && (await names(b)).includes(expected), {
      what: `${expected} on both PCs`,
    });
    const stored = await sameEverywhere(choice);
    assert.equal(stored.updatedBy, winner === "a" ? "DESK-A" : "LAPTOP-B");
  });
}

test("sign out in one window shows in the PC's other window; a sign-in left in the browser is cancelled from the card", { skip }, async () => {
  const { b } = pcs;
  const kept = await names(b);
  const first = await b.app.driver.getWindowHandle();
  const second = await openSecondWindow(b.app);
  const inSecond = async (body) => {
    await b.app.driver.switchTo().window(second);
    try {
      return await body();
    } finally {
      await b.app.driver.switchTo().window(first);
    }
  };
  await inSecond(async () => {
    await openConnectionsPanel(b);
    await waitFor(async () => /^Synced /.test(await textOf(b, "[data-testid=sync-text]")), { what: "the second window's footer" });
  });

  await openConnectionsPanel(b);
  await click(b, "[data-testid=sync-footer-button]");
  await click(b, "[data-testid=cloud-sign-out]");
  await waitFor(() => q(b, "[data-testid=cloud-sign-in-google]"), { what: "the sign-in buttons again" });
  assert.equal((await cloud(b)).signedIn, false);
  assert.deepEqual(await names(b), kept);
  await inSecond(() =>
    waitFor(async () => (await textOf(b, "[data-testid=sync-text]")) === "Not synced", { what: "the second window's footer to follow" }),
  );

  // The browser opens the provider's page and nobody finishes there: the card waits, and Cancel
  // brings the buttons back without a complaint.
  b.browser.away(true);
  const opened = b.browser.opened().length;
  await click(b, "[data-testid=cloud-sign-in-google]");
  await waitFor(async () => (await textOf(b, "[data-testid=cloud-signing-in]")) === "Finish signing in in your browser…Cancel", {
    what: "the card waiting for the browser",
  });
  await waitFor(() => b.browser.opened().length > opened, { what: "the provider's page in the browser" });
  assert.match(b.browser.opened().at(-1), new RegExp(`^${provider.origin}/o/oauth2/v2/auth\\?`));
  await click(b, "[data-testid=cloud-cancel-sign-in]");
  await waitFor(() => q(b, "[data-testid=cloud-sign-in-google]"), { what: "the buttons after Cancel" });
  assert.equal(await q(b, "[data-testid=cloud-last-error]"), null);
  assert.deepEqual((await cloud(b)).status, { kind: "signedOut" });
  b.browser.away(false);
  await closeDialog(b);
  assert.equal(await textOf(b, "[data-testid=sync-text]"), "Not synced");
});

test("a copy of the program with no sync service says so in the card instead of offering sign-in", { skip }, async () => {
  const secrets = await startSecretService();
  // The environment names no service and the build names none either.
  const app = await launchApp({ display: display.display, env: { ...secrets.env, NO_AT_BRIDGE: "1", ORVANE_CLOUD_URL: "" } });
  const pc = { name: "NO-SERVICE", app };
  try {
    await waitFor(async () => (await app.ui("state()")).tabs.length === 1, { what: "the first tab" });
    await openConnectionsPanel(pc);
    await click(pc, "[data-testid=sync-footer-button]");
    const text = await waitFor(() => textOf(pc, "[data-testid=cloud-not-set-up]"), { what: "the card's explanation" });
    assert.equal(text, "Cloud sync isn't set up in this build: it names no sync service to sign in to.");
    assert.equal(await q(pc, "[data-testid=cloud-sign-in-google]"), null);
    assert.equal(await q(pc, "[data-testid=cloud-sign-in-apple]"), null);
  } finally {
    await app.quit();
    await secrets.stop();
  }
});
