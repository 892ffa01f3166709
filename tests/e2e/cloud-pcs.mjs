// PCs for the cloud sync tests: each a copy of the program with its own data folder, keyring and
// browser, pointed at one orvane-cloud and one loopback stand-in for Google. A PC can be closed the
// way a user closes it and started again with the same folders, keyring and browser.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { launchApp, makeTempDir, pressChord, waitFor } from "./harness.mjs";
import { startSecretService } from "./secret-service.mjs";

export const CLIENT_ID = "123456789012-e2etestclient0000000000000000000.apps.googleusercontent.com";
export const ACCOUNT = { sub: "e2e-user-1", email: "ada@example.org" };
// A new connection, less its name and host.
const BLANK = { id: "", port: 22, user: "deploy", auth: "automatic", identityFile: "", tags: [], extraArguments: "" };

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

/**
 * A PC named `name` in `world` ({ display, service, provider }), its program started with `env`
 * added. Resolves { name, world, app, secrets, browser } once the first tab is there.
 */
export async function startPc(name, world, env = {}) {
  const pc = { name, world, app: null, env: {}, folders: {}, secrets: await startSecretService(), browser: browserFolders(name) };
  await launchPc(pc, env);
  return pc;
}

/** Starts the PC's program; after closePc(), again with the same folders, keyring and browser. */
export async function launchPc(pc, env = {}) {
  const { display, service, provider } = pc.world;
  pc.app = await launchApp({
    display: display.display,
    ...pc.folders,
    env: {
      ...pc.secrets.env,
      ...pc.browser.env,
      NO_AT_BRIDGE: "1",
      COMPUTERNAME: pc.name,
      ORVANE_CLOUD_URL: service.url,
      ORVANE_CLOUD_GOOGLE_ORIGIN: provider.origin,
      ...env,
    },
  });
  pc.folders = { dataDir: pc.app.dataDir, runtimeDir: pc.app.runtimeDir, home: pc.app.home };
  pc.env = env;
  await waitFor(async () => (await pc.app.ui("state()")).tabs.length === 1, { what: `${pc.name}'s first tab` });
  return pc;
}

const ended = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]?.startsWith("Z");
  } catch {
    return true;
  }
};

/**
 * Closes the PC's only window with its title bar's close button, as a user does, and resolves once
 * the program has ended by itself: what it does at exit has run. Its folders stay. With `saving`,
 * the page saves that connection first and presses the button the moment the save is answered.
 */
export async function closePc(pc, { saving } = {}) {
  const pid = pc.app.appPid();
  assert.ok(pid, `${pc.name}'s program is running`);
  // The press comes after the script returns, but the window may be gone before the script's
  // result reaches the driver, which then cannot read it: the process ending is what tells.
  await pc.app.driver
    .executeScript(
      `const press = () => document.querySelector("[data-testid=window-close]").click();
       if (arguments[0]) window.__ORVANE__.invoke("vault_save", { connection: arguments[0] }).then(press, press);
       else setTimeout(press, 0);`,
      saving ? { ...BLANK, ...saving } : null,
    )
    .catch(() => {});
  await waitFor(() => ended(pid), { timeout: 30000, what: `${pc.name}'s program to end` });
  await pc.app.quit({ keepData: true });
  pc.app = null;
}

/** Ends the PC for good: its program, folders, keyring and browser. */
export async function stopPc(pc) {
  await pc.app?.quit({ keepData: true });
  for (const dir of Object.values(pc.folders)) rmSync(dir, { recursive: true, force: true });
  await pc.secrets.stop();
  rmSync(pc.browser.root, { recursive: true, force: true });
}

export const js = (pc, script, ...args) => pc.app.driver.executeScript(script, ...args);
export const q = (pc, selector) => js(pc, `return document.querySelector(${JSON.stringify(selector)})`);
export const textOf = (pc, selector) => js(pc, `return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
export const click = async (pc, selector) => (await waitFor(() => q(pc, selector), { what: `${selector} on ${pc.name}` })).click();
export const cloud = async (pc) => (await pc.app.invoke("cloud_snapshot")).ok;
export const vault = async (pc) => (await pc.app.invoke("vault_snapshot")).ok;
export const vaultFile = (pc) => readFileSync(path.join(pc.folders.dataDir, "connections.json"));
export const cloudJson = (pc) => JSON.parse(readFileSync(path.join(pc.folders.dataDir, "cloud.json"), "utf8"));
export const names = async (pc) => (await vault(pc)).connections.map((c) => c.name).sort();

/** Waits until the PC's cloud snapshot satisfies `predicate`; the error shows the last one. */
export async function until(pc, what, predicate, timeout = 60000) {
  let last;
  try {
    return await waitFor(async () => predicate((last = await cloud(pc))), { timeout, what: `${what} on ${pc.name}` });
  } catch (error) {
    throw new Error(`${error.message}; the cloud state is ${JSON.stringify(last)}`);
  }
}
export const upToDate = (pc) => until(pc, "an up-to-date sync", (c) => c.status.kind === "upToDate");

export async function openConnectionsPanel(pc) {
  if (await q(pc, "[data-testid=connections-panel]")) return;
  await pc.app.shell("window.setFocus");
  await pressChord(pc.app.driver, "Ctrl+Shift+K");
  await waitFor(() => q(pc, "[data-testid=connections-panel]"), { what: `${pc.name}'s connections panel` });
}

export async function closeDialog(pc) {
  if (!(await q(pc, "[data-testid=settings-dialog]"))) return;
  await click(pc, '[data-testid=settings-dialog] button[title="Close (Esc)"]');
  await waitFor(async () => !(await q(pc, "[data-testid=settings-dialog]")), { what: `${pc.name}'s settings to close` });
}

/** From the panel's footer to the card, then through the browser and back, signed in. */
export async function signInFromCard(pc) {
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

/** The service and every PC given hold the same vault file, byte for byte; resolves the stored one. */
export async function sameEverywhere(what, ...pcs) {
  const stored = await pcs[0].world.service.storedVault(ACCOUNT);
  assert.equal(stored.status, 200, `${what}: the service has a vault`);
  for (const pc of pcs) assert.ok(vaultFile(pc).equals(stored.body), `${what}: ${pc.name} holds the cloud copy`);
  return stored;
}

export async function saveConnection(pc, name, host) {
  const saved = await pc.app.invoke("vault_save", { connection: { ...BLANK, name, host } });
  assert.ok(saved.ok, `saving ${name} on ${pc.name}: ${saved.err}`);
  return saved.ok;
}

export async function rename(pc, connection, name) {
  const saved = await pc.app.invoke("vault_save", { connection: { ...connection, name } });
  assert.ok(saved.ok, `renaming on ${pc.name}: ${saved.err}`);
  return saved.ok;
}
