// Cloud sync never loses a connection: two copies of the program ("DESK-A" and "LAPTOP-B") signed
// in to one real orvane-cloud, closed the way a user closes them and started again with the same
// folders and keyring, while the service goes down, comes back, or comes back with an older copy
// of its database. A change saved just before a close, or while the service is away, reaches the
// service later or stops at the conflict notice; an older cloud copy never replaces a newer one;
// a change on one PC shows on the other without a click; a sign-out the service could not hear
// reaches it when it is back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, rmSync } from "node:fs";
import path from "node:path";
import { makeTempDir, startDisplay, waitFor } from "./harness.mjs";
import { startProvider } from "./cloud-provider.mjs";
import { serviceBinary, startCloudService } from "./cloud-service.mjs";
import {
  ACCOUNT,
  CLIENT_ID,
  click,
  closeDialog,
  closePc,
  cloud,
  cloudJson,
  js,
  launchPc,
  names,
  openConnectionsPanel,
  q,
  sameEverywhere,
  saveConnection,
  signInFromCard,
  startPc,
  stopPc,
  textOf,
  until,
  upToDate,
  vault,
  vaultFile,
} from "./cloud-pcs.mjs";

const PASSPHRASE = "nothing gets lost";
const WENT_BACK = "The sync service had gone back to an older copy of your connections. This computer's copy was uploaded over it.";
const SIGN_OUT_UNTOLD = "Signed out on this computer. The sync service couldn't be told yet; Orvane tells it the next time it can reach it.";

const skip = !existsSync(serviceBinary) && `no orvane-cloud at ${serviceBinary}`;
let display;
let provider;
let service;
let backups;
const pcs = {};

before(async () => {
  if (skip) return;
  display = await startDisplay();
  provider = await startProvider({ clientId: CLIENT_ID, account: ACCOUNT });
  service = await startCloudService({ clientId: CLIENT_ID, provider });
  backups = makeTempDir("orvane-e2e-cloud-backup-");
  const world = { display, service, provider };
  pcs.a = await startPc("DESK-A", world);
  pcs.b = await startPc("LAPTOP-B", world);
  const { a, b } = pcs;
  assert.ok((await a.app.invoke("vault_set_passphrase", { passphrase: PASSPHRASE })).ok);
  await saveConnection(a, "Build box", "build.example.net");
  await signIn(a);
  await signIn(b);
  // LAPTOP-B has never been given the passphrase of the vault it downloaded.
  await waitFor(async () => (await vault(b)).state === "locked", { what: "the downloaded vault, locked on LAPTOP-B" });
  assert.equal((await b.app.invoke("vault_unlock", { passphrase: PASSPHRASE })).ok?.state, "unlocked");
});

after(async () => {
  for (const pc of Object.values(pcs)) await stopPc(pc);
  await service?.stop();
  await provider?.stop();
  display?.stop();
  if (backups) rmSync(backups, { recursive: true, force: true });
});

async function signIn(pc) {
  await signInFromCard(pc);
  // A PC with connections of its own that meets the cloud copy for the first time asks which wins.
  const done = await until(pc, "the sign-in's sync", (c) => ["upToDate", "conflict"].includes(c.status.kind) && c);
  if (done.status.kind === "conflict") assert.ok((await pc.app.invoke("cloud_resolve", { keep: "cloud" })).ok);
  await upToDate(pc);
  await closeDialog(pc);
}

/**
 * Where each test starts: the service up; both PCs running (LAPTOP-B with `envB` added), signed
 * in and in step; the service and both PCs holding the same vault file.
 */
async function settled(envB = {}) {
  const { a, b } = pcs;
  await service.start();
  if (b.app && JSON.stringify(b.env) !== JSON.stringify(envB)) await closePc(b);
  if (!a.app) await launchPc(a);
  if (!b.app) await launchPc(b, envB);
  for (const pc of [a, b, a]) {
    if (!(await cloud(pc)).signedIn) await signIn(pc);
    assert.ok((await pc.app.invoke("cloud_sync_now")).ok);
    await upToDate(pc);
  }
  return sameEverywhere("at the start", a, b);
}

/** From now on notes, in the PC's window, the one-time notices the host sends and the toasts shown. */
function watchNotices(pc) {
  return js(
    pc,
    `const seen = (window.__e2eSeen = { notices: [], toasts: [] });
     window.__ORVANE__.listen("cloud-changed", (snapshot) => snapshot.notice && seen.notices.push(snapshot.notice));
     new MutationObserver(() => {
       for (const toast of document.querySelectorAll("[data-testid=toast]"))
         if (!seen.toasts.includes(toast.textContent)) seen.toasts.push(toast.textContent);
     }).observe(document.body, { childList: true, subtree: true, characterData: true });`,
  );
}
const seen = (pc) => js(pc, "return window.__e2eSeen");

/** A check for waitFor: the service holds a vault uploaded by `name` newer than version `after`. */
const uploadedBy = (name, after) => async () => {
  const stored = await service.storedVault(ACCOUNT);
  return stored.updatedBy === name && stored.version > after && stored;
};

test("a connection saved the moment before the program is closed goes up at the close and is there at the next start", { skip }, async () => {
  const { a, b } = pcs;
  const before = await settled();
  // The close is pressed as soon as the save is answered, well inside the delay before an upload.
  await closePc(b, { saving: { name: "Saved at closing (LAPTOP-B)", host: "10.0.0.11" } });
  const stored = await service.storedVault(ACCOUNT);
  assert.ok(stored.version > before.version, "the service holds a newer vault");
  assert.ok(vaultFile(b).equals(stored.body), "the service holds LAPTOP-B's file, byte for byte");
  assert.equal(stored.updatedBy, "LAPTOP-B");
  assert.equal(cloudJson(b).localChanges, false, "nothing is left to send");

  await launchPc(b);
  await upToDate(b);
  assert.ok((await names(b)).includes("Saved at closing (LAPTOP-B)"));
  assert.ok((await a.app.invoke("cloud_sync_now")).ok);
  await upToDate(a);
  assert.ok((await names(a)).includes("Saved at closing (LAPTOP-B)"));
  await sameEverywhere("after the close", a, b);
});

test("a connection saved while the service is down, then closed, meets the newer cloud copy as a conflict and wins with “Keep this computer's”", { skip }, async () => {
  const { a, b } = pcs;
  await settled();
  await service.halt();
  await saveConnection(b, "Saved offline (LAPTOP-B)", "10.0.0.21");
  await closePc(b);
  assert.equal(cloudJson(b).localChanges, true, "LAPTOP-B's folder notes the change that did not go up");

  await service.start();
  const before = (await service.storedVault(ACCOUNT)).version;
  await saveConnection(a, "Saved meanwhile (DESK-A)", "10.0.0.22");
  await waitFor(uploadedBy("DESK-A", before), { what: "DESK-A's change at the service" });

  await launchPc(b);
  const { status } = await until(b, "the conflict", (c) => c.status.kind === "conflict" && c);
  assert.equal(status.updatedBy, "DESK-A");
  assert.equal(status.passphraseDiffers, false);
  const onB = await names(b);
  assert.ok(onB.includes("Saved offline (LAPTOP-B)"), "LAPTOP-B's change is kept");
  assert.ok(!onB.includes("Saved meanwhile (DESK-A)"), "the cloud copy did not replace LAPTOP-B's");
  assert.equal(await q(b, "[data-testid=conflict-passphrase]"), null);

  await openConnectionsPanel(b);
  await click(b, "[data-testid=conflict-keep-local]");
  await upToDate(b);
  const stored = await service.storedVault(ACCOUNT);
  assert.ok(vaultFile(b).equals(stored.body), "the service holds LAPTOP-B's file, byte for byte");
  assert.equal(stored.updatedBy, "LAPTOP-B");
  assert.ok((await a.app.invoke("cloud_sync_now")).ok);
  await upToDate(a);
  assert.ok((await names(a)).includes("Saved offline (LAPTOP-B)"));
  await sameEverywhere("after keeping LAPTOP-B's", a, b);
});

test("a service whose database is put back to an older copy gets the newer connections again, and neither PC loses them", { skip }, async () => {
  const { a, b } = pcs;
  await settled();
  await service.halt();
  service.saveDatabase(backups);
  await service.start();
  const older = await service.storedVault(ACCOUNT);

  // Both PCs move on past the copy kept aside.
  await saveConnection(a, "Newer (DESK-A)", "10.0.0.31");
  await waitFor(uploadedBy("DESK-A", older.version), { what: "DESK-A's change at the service" });
  assert.ok((await b.app.invoke("cloud_sync_now")).ok);
  await waitFor(async () => (await names(b)).includes("Newer (DESK-A)"), { what: "DESK-A's change on LAPTOP-B" });
  await saveConnection(b, "Newer (LAPTOP-B)", "10.0.0.32");
  await waitFor(uploadedBy("LAPTOP-B", older.version + 1), { what: "LAPTOP-B's change at the service" });
  assert.ok((await a.app.invoke("cloud_sync_now")).ok);
  await waitFor(async () => (await names(a)).includes("Newer (LAPTOP-B)"), { what: "LAPTOP-B's change on DESK-A" });
  const newer = await sameEverywhere("before the restore", a, b);

  await service.halt();
  service.restoreDatabase(backups);
  await service.start();
  const restored = await service.storedVault(ACCOUNT);
  assert.equal(restored.version, older.version, "the service is back at the older copy");
  assert.ok(restored.body.equals(older.body));

  // LAPTOP-B's next sync finds the older copy and puts its own over it.
  await watchNotices(b);
  await openConnectionsPanel(b);
  await click(b, "[data-testid=sync-footer-button]");
  await waitFor(async () => (await seen(b)).notices.length > 0, { what: "the notice on LAPTOP-B" });
  await upToDate(b);
  assert.deepEqual((await seen(b)).notices, [WENT_BACK]);
  await waitFor(async () => (await seen(b)).toasts.includes(WENT_BACK), { what: "the notice's toast on LAPTOP-B" });
  assert.ok((await a.app.invoke("cloud_sync_now")).ok);
  await upToDate(a);
  for (const pc of [a, b]) {
    const kept = await names(pc);
    assert.ok(kept.includes("Newer (DESK-A)") && kept.includes("Newer (LAPTOP-B)"), `${pc.name} keeps the newer connections: ${kept}`);
  }
  const stored = await sameEverywhere("after the restore", a, b);
  assert.ok(stored.body.equals(newer.body), "the service holds the newer file again");
});

test("a change whose upload failed goes up at the footer's Sync although the cloud copy has not changed", { skip }, async () => {
  const { b } = pcs;
  await settled();
  await openConnectionsPanel(b);
  await service.halt();
  await saveConnection(b, "Saved while away (LAPTOP-B)", "10.0.0.41");
  await waitFor(async () => (await textOf(b, "[data-testid=sync-text]")) === "Sync problem", { what: "LAPTOP-B's footer to show the failed upload" });

  await service.start();
  const from = service.log().length;
  await click(b, "[data-testid=sync-footer-button]");
  await upToDate(b);
  // The cloud copy is the one LAPTOP-B knows; its own change goes up all the same.
  const asked = service.requests(from).filter((r) => r.path === "/vault").map((r) => `${r.method} ${r.status}`);
  assert.deepEqual(asked, ["GET 304", "PUT 200"]);
  const stored = await service.storedVault(ACCOUNT);
  assert.ok(vaultFile(b).equals(stored.body), "the service holds LAPTOP-B's file, byte for byte");
  assert.equal(stored.updatedBy, "LAPTOP-B");
  await waitFor(async () => /^Synced /.test(await textOf(b, "[data-testid=sync-text]")), { what: "LAPTOP-B's footer" });
});

test("a PC that checks every 2 s takes the other PC's new connection with no click", { skip }, async () => {
  const { a, b } = pcs;
  const before = await settled({ ORVANE_CLOUD_REFRESH_SECONDS: "2" });
  await saveConnection(a, "Seen without a click (DESK-A)", "10.0.0.51");
  await waitFor(uploadedBy("DESK-A", before.version), { what: "DESK-A's change at the service" });
  await waitFor(async () => (await names(b)).includes("Seen without a click (DESK-A)"), {
    timeout: 15000,
    what: "DESK-A's connection on LAPTOP-B",
  });
  await upToDate(b);
  await sameEverywhere("after the check", a, b);
});

test("a sign-out while the service is down reaches the service at the next start, and the old session is refused", { skip }, async () => {
  const { b } = pcs;
  await settled();
  // The program keeps its session token in the keyring as UTF-16LE text.
  const token = b.secrets.lookup({ service: "Orvane Cloud", account: "session" })?.toString("utf16le");
  const withToken = async () => (await fetch(`${service.url}/vault`, { headers: { Authorization: `Bearer ${token}` } })).status;
  assert.equal(await withToken(), 200, "LAPTOP-B's session works");
  const kept = await names(b);

  await service.halt();
  await openConnectionsPanel(b);
  await click(b, "[data-testid=sync-footer-settings]");
  await click(b, "[data-testid=cloud-sign-out]");
  await waitFor(() => q(b, "[data-testid=cloud-sign-in-google]"), { what: "the sign-in buttons again" });
  const signedOut = await cloud(b);
  assert.equal(signedOut.signedIn, false);
  assert.equal(signedOut.lastError, SIGN_OUT_UNTOLD);
  assert.equal(await textOf(b, "[data-testid=cloud-last-error]"), SIGN_OUT_UNTOLD);
  assert.deepEqual(await names(b), kept, "the connections stay on LAPTOP-B");
  await closeDialog(b);
  await closePc(b);

  await service.start();
  await launchPc(b);
  await waitFor(async () => (await withToken()) === 401, { timeout: 30000, what: "the service to refuse LAPTOP-B's old session" });
  assert.equal((await cloud(b)).signedIn, false);
});
