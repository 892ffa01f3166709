// Saved connections managed from the window: the connections panel, the editor, the vault's
// passphrase prompts. A connection made in the editor with a password reaches the shell prompt of
// a real sshd on 127.0.0.1 with nothing typed; it is edited, searched, sealed, locked, unlocked and
// deleted, and a second window follows every step through the host's vault-changed event.
// Needs root (a test account and sshd).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Key } from "selenium-webdriver";
import { startDisplay, launchApp, waitFor, makeTempDir, pressChord, typeText, windowsTitled, clickInWindow, sleep, screenshot } from "./harness.mjs";
import { startSecretService } from "./secret-service.mjs";
import { createUser, startSshd } from "./sshd.mjs";

const PASSWORD = "pan€l 'pw' \"$x\" ;|";
const PASSPHRASE = "correct staple 42";
const USER = `orvcon${process.pid % 100000}`;
const PROMPT = `[remote \\u]\\$ `;
const promptShown = new RegExp(`\\[remote ${USER}\\]\\$ ?$`);
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../build/screenshots");

const asRoot = process.getuid?.() === 0;
const skip = !asRoot && "needs root for useradd and sshd";
let display;
let secrets;
let user;
let sshd;
let app;
let scratch;
let mainHandle;
let secondHandle;

before(async () => {
  if (!asRoot) return;
  mkdirSync(shots, { recursive: true });
  display = await startDisplay();
  secrets = await startSecretService();
  user = createUser(USER, PASSWORD, { ".bash_profile": `PS1='${PROMPT}'\n` });
  sshd = await startSshd(USER);
  scratch = makeTempDir("orvane-e2e-conn-");
  app = await launchApp({ display: display.display, env: { ...secrets.env, NO_AT_BRIDGE: "1" } });
  mainHandle = await app.driver.getWindowHandle();
  await waitFor(async () => (await app.ui("state()")).tabs.length === 1, { what: "the first tab" });
  assert.deepEqual(await app.invoke("new_window"), { ok: null });
  const handles = await waitFor(async () => {
    const all = await app.driver.getAllWindowHandles();
    return all.length === 2 ? all : null;
  }, { what: "the second window" });
  secondHandle = handles.find((h) => h !== mainHandle);
  await inWindow(secondHandle, () =>
    waitFor(async () => (await app.driver.executeScript("return window.__ORVANE_UI__?.state().tabs.length")) === 1, {
      what: "the second window's first tab",
    }),
  );
});

after(async () => {
  await app?.quit();
  await sshd?.stop();
  user?.remove();
  await secrets?.stop();
  display?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function inWindow(handle, body) {
  await app.driver.switchTo().window(handle);
  try {
    return await body();
  } finally {
    await app.driver.switchTo().window(mainHandle);
  }
}

const q = (selector) => app.driver.executeScript(`return document.querySelector(${JSON.stringify(selector)})`);
const texts = (selector) =>
  app.driver.executeScript(`return [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent)`);
const rowNames = () => texts("[data-testid=connection-name]");
const rowTargets = () => texts("[data-testid=connection-target]");
const click = async (selector) => (await waitFor(() => q(selector), { what: selector })).click();

/** Types into a field after emptying it, as a user selecting its text first would. */
async function fill(selector, text) {
  const field = await waitFor(() => q(selector), { what: selector });
  await field.click();
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).sendKeys(Key.BACK_SPACE).perform();
  if (text !== "") await typeText(app.driver, text);
  await waitFor(async () => (await field.getAttribute("value")) === text, { what: `${selector} to read ${text}` });
}

async function waitRows(names, what) {
  let last;
  try {
    await waitFor(async () => JSON.stringify((last = await rowNames())) === JSON.stringify(names), { what });
  } catch (error) {
    throw new Error(`${error.message}; the list shows ${JSON.stringify(last)}`);
  }
}

/**
 * The current window's page as drawn. The two windows overlap on the display, and the web view
 * draws no snapshot of a covered window, so the window is raised and focused first; should the
 * snapshot still not come, the whole display is taken instead.
 */
async function shot(name) {
  const file = path.join(shots, name);
  await app.shell("window.setFocus");
  await waitFor(() => app.driver.executeScript("return document.hasFocus()"), { what: "the window to take the focus" });
  const png = await Promise.race([app.driver.takeScreenshot(), sleep(15000).then(() => null)]);
  if (png) writeFileSync(file, Buffer.from(png, "base64"));
  else screenshot(display.display, file);
}

const xdotool = (...args) => spawnSync("xdotool", args, { env: { ...process.env, DISPLAY: display.display }, encoding: "utf8" });

const vault = async () => (await app.invoke("vault_snapshot")).ok;

test("the panel opens by keyboard and a connection made in the editor connects with its saved password", { skip }, async () => {
  await pressChord(app.driver, "Ctrl+Shift+K");
  await waitFor(() => q("[data-testid=connections-empty]"), { what: "the empty panel" });
  // Opened from the keyboard, the panel takes it.
  await waitFor(() => app.driver.executeScript("return document.activeElement?.textContent === 'New connection'"), {
    what: "the focus on New connection",
  });
  assert.equal(await (await q("[data-testid=connections-button]")).getAttribute("aria-pressed"), "true");
  await inWindow(secondHandle, () => waitFor(() => q("[data-testid=connections-empty]"), { what: "the panel in the second window" }));
  await shot("connections-panel-empty.png");

  await click("[data-testid=connections-empty] button");
  await waitFor(() => q("[data-testid=connection-editor]"), { what: "the editor" });
  await fill("[data-testid=editor-name]", "Panel box");
  await fill("[data-testid=editor-user]", USER);
  await fill("[data-testid=editor-host]", "127.0.0.1");
  // A port the form refuses: it says why and neither save button works.
  await fill("[data-testid=editor-port]", "0");
  await waitFor(async () => (await (await q("[data-testid=editor-problem]"))?.getText()) === "The port is a number from 1 to 65535.", {
    what: "the port message",
  });
  assert.equal(await (await q("[data-testid=editor-save]")).isEnabled(), false);
  assert.equal(await (await q("[data-testid=editor-save-connect]")).isEnabled(), false);
  await click("[data-testid=editor-auth-password]");
  await fill("[data-testid=editor-secret]", PASSWORD);
  await shot("connections-editor-invalid-port.png");
  await fill("[data-testid=editor-port]", String(sshd.port));
  await fill("[data-testid=editor-tags]", "e2e, loopback");
  await fill("[data-testid=editor-extra]", `-o UserKnownHostsFile=${path.join(scratch, "known_hosts")} -o StrictHostKeyChecking=accept-new`);
  await waitFor(async () => (await q("[data-testid=editor-problem]")) === null, { what: "the form to be valid" });
  await click("[data-testid=editor-save-connect]");

  const tab = await waitFor(async () => {
    const s = await app.ui("state()");
    return s.tabs.length === 2 && s.tabs.find((t) => t.id === s.activeTab);
  }, { what: "the connection's tab" });
  let screen = "";
  try {
    await waitFor(async () => promptShown.test((screen = ((await app.screenText(tab.focused)) ?? "").trimEnd())), {
      timeout: 30000,
      what: "the remote prompt",
    });
  } catch (error) {
    throw new Error(`${error.message}; the screen reads ${JSON.stringify(screen)}; sshd wrote: ${sshd.log()}`);
  }
  assert.doesNotMatch(screen, /password:/i);
  assert.ok(!screen.includes(PASSWORD));

  await waitRows(["Panel box"], "the new row");
  assert.deepEqual(await rowTargets(), [`${USER}@127.0.0.1:${sshd.port}`]);
  const saved = (await vault()).connections[0];
  assert.deepEqual(saved.tags, ["e2e", "loopback"]);
  assert.deepEqual(await app.invoke("connection_secret_exists", { id: saved.id }), { ok: true });
  // The password is in the Secret Service only, never in the app's files.
  assert.ok(!readFileSync(path.join(app.dataDir, "connections.json"), "utf8").includes(PASSWORD));
  await inWindow(secondHandle, () => waitRows(["Panel box"], "the row in the second window"));
});

test("editing the port shows in both windows", { skip }, async () => {
  await click("[data-testid=connection-name]"); // selects the row, which shows its buttons
  await click("[data-testid=connection-row] button[title=Edit]");
  await waitFor(() => q("[data-testid=connection-editor]"), { what: "the editor" });
  assert.equal(await (await q("[data-testid=editor-port]")).getAttribute("value"), String(sshd.port));
  // The saved password is offered to be kept, not shown.
  await waitFor(async () => (await (await q("[data-testid=editor-secret]")).getAttribute("placeholder")) === "Saved on this computer (type to replace)", {
    what: "the saved-password placeholder",
  });
  await fill("[data-testid=editor-port]", "2222");
  await click("[data-testid=editor-save]");
  await waitFor(async () => (await q("[data-testid=connection-editor]")) === null, { what: "the editor to close" });
  await waitFor(async () => JSON.stringify(await rowTargets()) === JSON.stringify([`${USER}@127.0.0.1:2222`]), { what: "the new port" });
  await inWindow(secondHandle, () =>
    waitFor(async () => JSON.stringify(await rowTargets()) === JSON.stringify([`${USER}@127.0.0.1:2222`]), {
      what: "the new port in the second window",
    }),
  );
  assert.equal((await vault()).connections[0].port, 2222);
});

test("search finds by tag and says when nothing matches", { skip }, async () => {
  await app.invoke("vault_save", { connection: { id: "", name: "Other box", host: "other.invalid", port: 22, user: "", auth: "automatic", tags: [] } });
  await waitRows(["Other box", "Panel box"], "both rows");
  await fill("[data-testid=connections-search]", "LOOPBACK");
  await waitRows(["Panel box"], "the tagged row");
  await shot("connections-panel-list.png");
  await fill("[data-testid=connections-search]", "nowhere");
  await waitFor(async () => (await (await q("[data-testid=connections-no-match]"))?.getText()) === "Nothing matches “nowhere”.", {
    what: "the no-match text",
  });
  await pressChord(app.driver, "Escape");
  await waitRows(["Other box", "Panel box"], "the full list again");
});

test("sealing, locking and unlocking the vault: both windows follow", { skip }, async () => {
  await click("[data-testid=vault-encryption-button]");
  await click("[data-testid=vault-turn-on]");
  await waitFor(() => q("[data-testid=passphrase-dialog]"), { what: "the passphrase dialog" });
  await typeText(app.driver, "short");
  await fill("[data-testid=passphrase-again]", "short");
  await waitFor(async () => (await (await q("[data-testid=passphrase-length]"))?.getText()) === "At least 8 characters.", { what: "the length hint" });
  assert.equal(await (await q("[data-testid=passphrase-submit]")).isEnabled(), false);
  await fill("[data-testid=passphrase-first]", PASSPHRASE);
  await fill("[data-testid=passphrase-again]", PASSPHRASE);
  await shot("connections-passphrase-dialog.png");
  await click("[data-testid=passphrase-submit]");
  await waitFor(async () => (await vault()).encrypted, { timeout: 60000, what: "the sealed vault" });
  await waitFor(async () => (await q("[data-testid=passphrase-dialog]")) === null, { what: "the dialog to close" });
  assert.ok(!readFileSync(path.join(app.dataDir, "connections.json"), "utf8").includes("Panel box"));

  await click("[data-testid=vault-encryption-button]");
  await click("[data-testid=vault-lock]");
  await waitFor(() => q("[data-testid=unlock-form]"), { what: "the unlock form" });
  assert.equal(await (await q("[data-testid=new-connection]")).isEnabled(), false);
  await pressChord(app.driver, "Escape"); // closes the card's dialog
  await waitFor(async () => (await q("[data-testid=dialog]")) === null, { what: "the card to close" });
  await inWindow(secondHandle, () => waitFor(() => q("[data-testid=unlock-form]"), { what: "the unlock form in the second window" }));
  await shot("connections-panel-locked.png");

  await fill("[data-testid=unlock-passphrase]", "not the passphrase");
  await typeText(app.driver, "\n");
  await waitFor(async () => (await (await q("[data-testid=unlock-error]"))?.getText()) === "The passphrase is wrong.", {
    timeout: 60000,
    what: "the wrong-passphrase text",
  });
  await fill("[data-testid=unlock-passphrase]", PASSPHRASE);
  await click("[data-testid=unlock-button]");
  await waitRows(["Other box", "Panel box"], "the unlocked list");
  await inWindow(secondHandle, () => waitRows(["Other box", "Panel box"], "the unlocked list in the second window"));
});

test("deleting asks first, and the row goes from both windows", { skip }, async () => {
  const row = await waitFor(
    () =>
      app.driver.executeScript(
        "return [...document.querySelectorAll('[data-testid=connection-row]')].find((r) => r.querySelector('[data-testid=connection-name]').textContent === 'Other box')",
      ),
    { what: "the row" },
  );
  await app.driver.actions().contextClick(row).perform();
  const entry = await waitFor(
    () =>
      app.driver.executeScript(
        "return [...document.querySelectorAll('[data-testid=connection-menu] button')].find((b) => b.textContent === 'Delete…')",
      ),
    { what: "the menu's Delete entry" },
  );
  await entry.click();
  const dialog = await waitFor(() => windowsTitled(display.display, "Delete connection")[0], { what: "the confirmation" });
  clickInWindow(display.display, dialog, 0.75, 0.85); // "Delete", right of "Cancel"
  await waitRows(["Panel box"], "the row to go");
  await inWindow(secondHandle, () => waitRows(["Panel box"], "the row to go in the second window"));
  assert.deepEqual((await vault()).connections.map((c) => c.name), ["Panel box"]);
});

test("the keyboard moves into the panel and back, and the terminal refits as the panel comes and goes", { skip }, async () => {
  const active = () => app.driver.executeScript("return document.activeElement?.dataset.testid ?? document.activeElement?.closest('[data-testid=pane]')?.dataset.testid ?? null");
  const pane = (await app.ui("state()")).tabs.find((t) => t.id === "tab2").focused;
  const columns = async () => {
    await app.typeInto("stty size\n", pane);
    const text = await app.waitScreen(/(\d+) (\d+)\n\[remote [^\]]+\]\$ ?$/, { id: pane, what: "the terminal size" }).then(() => app.screenText(pane));
    return Number(/(\d+) (\d+)\n\[remote [^\]]+\]\$ ?$/.exec(text.trimEnd())[2]);
  };
  await app.driver.executeScript("document.querySelector('[data-testid=connections-search]').focus()");
  await pressChord(app.driver, "Escape");
  await waitFor(async () => (await active()) === "pane", { what: "the focus back in the pane" });
  const withPanel = await columns();

  await pressChord(app.driver, "Ctrl+Shift+K");
  await waitFor(async () => (await q("[data-testid=connections-panel]")) === null, { what: "the panel to hide" });
  await waitFor(() => q("[data-testid=connections-edge-tab]"), { what: "the edge tab" });
  let without;
  await waitFor(async () => (without = await columns()) > withPanel, { what: "more columns without the panel" });

  await pressChord(app.driver, "Ctrl+Shift+K");
  await waitFor(async () => (await active()) === "connections-search", { what: "the focus in the search field" });
  assert.equal(await q("[data-testid=connections-edge-tab]"), null);

  // Dragging the grip far right: the width stops at 600 px and is saved on release.
  // A real pointer on the display: the window is raised, the grip found on it.
  await app.shell("window.setFocus");
  const win = await waitFor(() => windowsTitled(display.display, "Panel box — Orvane")[0], { what: "the main window" });
  const [gx, gy] = await app.driver.executeScript(
    "const r = document.querySelector('[data-testid=connections-grip]').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
  );
  const geometry = xdotool("getwindowgeometry", "--shell", win).stdout;
  const at = (name) => Number(new RegExp(`^${name}=(\\d+)`, "m").exec(geometry)[1]);
  const [wx, wy] = [at("X"), at("Y")];
  xdotool("mousemove", "--sync", String(Math.round(wx + gx)), String(Math.round(wy + gy)));
  xdotool("mousedown", "1");
  for (const x of [400, 700, 900]) xdotool("mousemove", "--sync", String(wx + x), String(Math.round(wy + gy)));
  await waitFor(async () => (await (await q("[data-testid=connections-grip]")).getAttribute("class")).includes("dragging"), { what: "the grip marked as dragging" });
  assert.equal((await app.ui("settings()")).panels.connectionsWidth, 290); // applied, not yet saved
  xdotool("mouseup", "1");
  await waitFor(async () => (await app.ui("settings()")).panels.connectionsWidth === 600, { what: "the saved width" });
  assert.ok(!(await (await q("[data-testid=connections-grip]")).getAttribute("class")).includes("dragging"));
  const width = await app.driver.executeScript("return document.querySelector('[data-testid=connections-panel]').getBoundingClientRect().width");
  assert.equal(Math.round(width), 600);
  await app.driver.executeScript("document.querySelector('[data-testid=connections-search]').focus()");
  await pressChord(app.driver, "Escape");
  await waitFor(async () => (await columns()) < without, { what: "fewer columns beside the wide panel" });
});
