// Cloud sync between two PCs: two copies of the program, each with its own data folder, keyring
// and browser, signed in to one real orvane-cloud on 127.0.0.1 through a loopback stand-in for
// Google. Each signs in from the cloud sync card with a scripted browser that follows the
// redirect back to the program; a connection saved on one shows on the other; edits on both while
// apart stop the second at the conflict notice, and each of its two answers leaves both PCs and
// the service holding the same vault file, byte for byte.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchApp, openSecondWindow, screenshot, startDisplay, waitFor } from "./harness.mjs";
import { startSecretService } from "./secret-service.mjs";
import { startProvider } from "./cloud-provider.mjs";
import { serviceBinary, startCloudService } from "./cloud-service.mjs";
import {
  ACCOUNT,
  CLIENT_ID,
  click,
  closeDialog,
  cloud,
  js,
  names,
  openConnectionsPanel,
  q,
  rename,
  sameEverywhere,
  saveConnection,
  signInFromCard,
  startPc,
  stopPc,
  textOf,
  until,
  upToDate,
  vault,
} from "./cloud-pcs.mjs";

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../build/screenshots");
const PASSPHRASE = "two pcs, one vault";

const skip = !existsSync(serviceBinary) && `no orvane-cloud at ${serviceBinary}`;
let display;
let provider;
let service;
const pcs = {};

before(async () => {
  if (skip) return;
  mkdirSync(shots, { recursive: true });
  display = await startDisplay();
  provider = await startProvider({ clientId: CLIENT_ID, account: ACCOUNT });
  service = await startCloudService({ clientId: CLIENT_ID, provider });
  const world = { display, service, provider };
  pcs.a = await startPc("DESK-A", world);
  pcs.b = await startPc("LAPTOP-B", world);
});

after(async () => {
  for (const pc of Object.values(pcs)) await stopPc(pc);
  await service?.stop();
  await provider?.stop();
  display?.stop();
});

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

test("both PCs sign in from the card through the browser; a connection saved on one shows on the other", { skip }, async () => {
  const { a, b } = pcs;
  // Only a sealed vault travels.
  assert.ok((await a.app.invoke("vault_set_passphrase", { passphrase: PASSPHRASE })).ok);
  await saveConnection(a, "Build box", "build.example.net");

  await signInFromCard(a);
  // The cloud was empty: the sign-in's download finds nothing and this PC's vault goes up.
  await upToDate(a);
  await waitFor(async () => /^Synced /.test(await textOf(a, "[data-testid=cloud-state]")), { what: "the card's sync line" });
  assert.match(await textOf(a, "[data-testid=cloud-state]"), /· this computer is “DESK-A”$/);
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
  const stored = await sameEverywhere("after the first sync", pcs.a, pcs.b);
  assert.equal(stored.updatedBy, "DESK-A");

  // A new connection on the second PC reaches the first at its next sync.
  await saveConnection(b, "Home NAS", "192.168.1.20");
  await waitFor(async () => (await service.storedVault(ACCOUNT)).updatedBy === "LAPTOP-B", { what: "LAPTOP-B's upload at the service" });
  await openConnectionsPanel(a);
  await click(a, "[data-testid=sync-footer-settings]");
  await click(a, "[data-testid=cloud-sync-now]");
  await waitFor(async () => JSON.stringify(await names(a)) === '["Build box","Home NAS"]', { what: "Home NAS on DESK-A" });
  await upToDate(a);
  await closeDialog(a);
  await sameEverywhere("after a sync now", pcs.a, pcs.b);
});

// Edits on both PCs while they are apart: DESK-A's reaches the cloud first, so LAPTOP-B's upload
// meets a newer copy and LAPTOP-B asks which one wins.
const conflictCases = [
  { choice: "Use the cloud copy", button: "conflict-use-cloud", winner: "a" },
  { choice: "Keep this computer's", button: "conflict-keep-local", winner: "b" },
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
    assert.match(notice, /^Connections changed in two places\. DESK-A saved newer connections, and this computer has changes of its own\. Which copy should win\?/);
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
    const stored = await sameEverywhere(choice, pcs.a, pcs.b);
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
  await click(b, "[data-testid=sync-footer-settings]");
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
