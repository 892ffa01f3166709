// One window, then a second: shells typed into, panes split, focused and closed, tabs opened and
// closed, exit codes, settings shared between windows and the close confirmation.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, statSync } from "node:fs";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  startDisplay,
  launchApp,
  waitFor,
  screenshot,
  pressChord,
  windowsTitled,
  pressKeyInWindow,
  clickInWindow,
  sleep,
} from "./harness.mjs";

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../build/screenshots");
let display;
let app;

before(async () => {
  display = await startDisplay();
  app = await launchApp({ display: display.display });
});

after(async () => {
  await app?.quit();
  display?.stop();
});

const state = () => app.ui("state()");
const focused = () => app.ui("focused()");
const prompt = /[#$] ?$/;

const waitScreen = (pattern, id, what) => app.waitScreen(pattern, { id, what });

async function waitState(check, what) {
  return waitFor(async () => check(await state()) && (await state()), { timeout: 20000, what });
}

const typeInto = (text, id) => app.typeInto(text, id);

const activeTab = (s) => s.tabs.find((t) => t.id === s.activeTab);
const splitCount = () => app.driver.executeScript("return document.querySelectorAll('[data-testid=split]').length");
const bashChildren = () => {
  const r = spawnSync("pgrep", ["-P", String(app.appPid()), "-x", "bash"], { encoding: "utf8" });
  return r.stdout.split("\n").filter(Boolean);
};

test("a command typed into the default shell shows its output", async () => {
  await waitFor(async () => (await state()).tabs.length === 1, { what: "the first tab" });
  await waitScreen(prompt, undefined, "the first prompt");
  await typeInto("echo out$((6*7))\n");
  await waitScreen(/out42\n.*[#$]$/s, undefined, "the command's output and the next prompt");
  assert.deepEqual(await state(), { tabs: [{ id: "tab1", focused: "s1", sessions: ["s1"] }], activeTab: "tab1" });
  screenshot(display.display, path.join(shots, "workspace-first-command.png"));
});

test("splits nest at the focused pane, focus follows the arrows and closing panes follows the tree", async () => {
  await pressChord(app.driver, "Alt+Shift+=");
  let s = await waitState((s) => s.tabs[0].sessions.length === 2, "a split to the right");
  assert.deepEqual(s.tabs[0], { id: "tab1", focused: "s2", sessions: ["s1", "s2"] });
  assert.equal(await splitCount(), 1);

  await waitScreen(prompt, "s2", "the right pane's prompt");
  await pressChord(app.driver, "Alt+Shift+-");
  s = await waitState((s) => s.tabs[0].sessions.length === 3, "a split below the right pane");
  // The new split replaces only the right leaf: s1 | (s2 over s3).
  assert.deepEqual(s.tabs[0], { id: "tab1", focused: "s3", sessions: ["s1", "s2", "s3"] });
  assert.equal(await splitCount(), 2);
  await waitScreen(prompt, "s3", "the lower pane's prompt");
  screenshot(display.display, path.join(shots, "workspace-three-panes.png"));

  const move = async (keys, expected) => {
    await pressChord(app.driver, keys);
    await waitFor(async () => (await focused()) === expected, { what: `${keys} to focus ${expected}` });
  };
  await move("Alt+Left", "s1");
  await move("Alt+Right", "s2"); // s2 and s3 score alike from s1: the earlier pane wins
  await move("Alt+Down", "s3");
  await move("Alt+Up", "s2");
  await move("Alt+Left", "s1");
  await pressChord(app.driver, "Alt+Left"); // nothing further left: the key goes to the shell
  await sleep(300);
  assert.equal(await focused(), "s1");
  assert.equal(activeTab(await state()).focused, "s1");
  await pressChord(app.driver, "Ctrl+U"); // drops whatever the shell made of it

  // exit 0 in an unfocused pane closes just that pane; the focus stays where it is, and the
  // split that held it gives way to its other child.
  await move("Alt+Right", "s2");
  await move("Alt+Down", "s3");
  await typeInto("sleep 2; exit\n");
  await move("Alt+Up", "s2");
  s = await waitState((s) => s.tabs[0].sessions.length === 2, "the exited pane to close");
  assert.deepEqual(s.tabs[0], { id: "tab1", focused: "s2", sessions: ["s1", "s2"] });
  assert.equal(await splitCount(), 1);

  // Closing the focused pane of three focuses the first remaining one.
  await pressChord(app.driver, "Alt+Shift+-");
  s = await waitState((s) => s.tabs[0].sessions.length === 3, "another split below");
  assert.deepEqual(s.tabs[0].sessions, ["s1", "s2", "s4"]);
  await pressChord(app.driver, "Ctrl+Shift+W");
  s = await waitState((s) => s.tabs[0].sessions.length === 2, "the focused pane to close");
  assert.deepEqual(s.tabs[0], { id: "tab1", focused: "s1", sessions: ["s1", "s2"] });
  await waitFor(async () => (await focused()) === "s1", { what: "keyboard focus on s1" });
});

test("a non-zero exit keeps the pane with its message and Enter restarts the shell", async () => {
  await waitScreen(prompt, "s1", "the prompt in s1");
  await typeInto("exit 3\n");
  await waitScreen(/\[The process exited with code 3\] Press Enter to restart\.$/, "s1", "the exit message");
  assert.equal(await app.ui("isRunning('s1')"), false);
  assert.deepEqual((await state()).tabs[0].sessions, ["s1", "s2"]);
  screenshot(display.display, path.join(shots, "workspace-exit-message.png"));

  await typeInto("\n");
  await waitFor(() => app.ui("isRunning('s1')"), { what: "the restarted shell" });
  await waitScreen(prompt, "s1", "a prompt after the restart");
  await typeInto("echo again\n");
  await waitScreen(/again\n.*[#$]$/s, "s1", "output of the restarted shell");
});

test("tabs: closing the active, the last and an inactive tab picks the neighbours the user expects", async () => {
  for (let n = 2; n <= 5; n++) {
    await pressChord(app.driver, "Ctrl+Shift+T");
    await waitState((s) => s.tabs.length === n && s.activeTab === `tab${n}`, `tab ${n}`);
  }
  await pressChord(app.driver, "Ctrl+Alt+3");
  await waitState((s) => s.activeTab === "tab3", "tab 3 active");
  await pressChord(app.driver, "Ctrl+Shift+W"); // its only pane: the tab goes
  let s = await waitState((s) => s.tabs.length === 4, "tab 3 closed");
  assert.deepEqual(s.tabs.map((t) => t.id), ["tab1", "tab2", "tab4", "tab5"]);
  assert.equal(s.activeTab, "tab4");

  await pressChord(app.driver, "Ctrl+Alt+9");
  await waitState((s) => s.activeTab === "tab5", "the last tab active");
  await pressChord(app.driver, "Ctrl+Shift+W");
  s = await waitState((s) => s.tabs.length === 3, "the last tab closed");
  assert.equal(s.activeTab, "tab4");

  // An inactive tab's close button leaves the active tab alone.
  const tab2 = await app.driver.findElement({ css: '[data-testid=tab][data-tab="tab2"]' });
  await app.driver.actions().move({ origin: tab2 }).perform();
  await app.driver.findElement({ css: '[data-testid=tab][data-tab="tab2"] [data-testid=tab-close]' }).click();
  s = await waitState((s) => s.tabs.length === 2, "tab 2 closed");
  assert.deepEqual(s.tabs.map((t) => t.id), ["tab1", "tab4"]);
  assert.equal(s.activeTab, "tab4");

  await pressChord(app.driver, "Ctrl+Tab"); // from the last tab round to the first
  await waitState((s) => s.activeTab === "tab1", "Ctrl+Tab wrapping to the first tab");
  await pressChord(app.driver, "Ctrl+Alt+2");
  await waitState((s) => s.activeTab === "tab4", "Ctrl+Alt+2");
  await pressChord(app.driver, "Ctrl+Shift+W");
  s = await waitState((s) => s.tabs.length === 1, "one tab left");
  assert.equal(s.activeTab, "tab1");
  screenshot(display.display, path.join(shots, "workspace-tabs.png"));
});

let mainHandle;
let secondHandle;

test("a new window stays off the screen until its page asks to be shown", async () => {
  mainHandle = await app.driver.getWindowHandle();
  assert.deepEqual(await app.invoke("new_window"), { ok: null });
  const handles = await waitFor(async () => {
    const all = await app.driver.getAllWindowHandles();
    return all.length === 2 ? all : null;
  }, { what: "the second window" });
  secondHandle = handles.find((h) => h !== mainHandle);
  await app.driver.switchTo().window(secondHandle);
  await waitFor(async () => (await app.driver.executeScript("return window.__ORVANE_UI__?.state().tabs.length")) === 1, {
    what: "the second window's first tab",
  });
  // Shown at once, it would be blank until its page had loaded, which the engine's wait for the
  // shown page held up by half a second or more.
  const [settingsMark] = await app.driver.executeScript(
    "return performance.getEntriesByName('orvane:settings').map((m) => m.detail)",
  );
  assert.deepEqual(settingsMark, { visibility: "hidden" });
  assert.equal(await app.driver.executeScript("return document.visibilityState"), "visible");
  await app.driver.switchTo().window(mainHandle);
});

test("a settings change in one window reaches a second window without a second save", async () => {
  await app.driver.switchTo().window(secondHandle);
  const before = (await app.ui("settings()")).font.size;

  await app.driver.switchTo().window(mainHandle);
  await pressChord(app.driver, "Ctrl+=");
  const file = path.join(app.dataDir, "settings.json");
  await waitFor(() => {
    try {
      return JSON.parse(readFileSync(file, "utf8")).font.size === before + 1;
    } catch {
      return false;
    }
  }, { what: "the saved settings" });
  const saved = statSync(file);

  await app.driver.switchTo().window(secondHandle);
  await waitFor(async () => (await app.ui("settings()")).font.size === before + 1, { what: "the change in the second window" });
  // Well past the save delay: the second window wrote nothing of its own.
  await sleep(1500);
  const now = statSync(file);
  assert.equal(now.ino, saved.ino);
  assert.equal(now.mtimeMs, saved.mtimeMs);
  await app.driver.switchTo().window(mainHandle);
});

test("closing a window with two running terminals asks; Cancel keeps it, Close ends only its sessions", async () => {
  await app.driver.switchTo().window(secondHandle);
  await waitScreen(prompt, undefined, "the second window's prompt");
  await pressChord(app.driver, "Alt+Shift+=");
  const s = await waitState((s) => s.tabs[0].sessions.length === 2, "a split in the second window");
  await waitFor(async () => (await app.ui(`isRunning('${s.tabs[0].sessions[1]}')`)), { what: "the second shell" });
  const ptys = await app.driver.executeScript(
    "return window.__ORVANE_UI__.sessions().map((id) => window.__ORVANE_UI__.ptyId(id))",
  );
  await waitFor(() => bashChildren().length === 4, { what: "four shells in all" });
  const shellsBefore = bashChildren();

  const openDialog = async () => {
    const known = new Set(windowsTitled(display.display, "Orvane"));
    await app.driver.findElement({ css: "[data-testid=window-close]" }).click();
    return waitFor(() => windowsTitled(display.display, "Orvane").find((id) => !known.has(id)), { what: "the confirmation" });
  };

  let dialog = await openDialog();
  screenshot(display.display, path.join(shots, "workspace-close-confirmation.png"));
  pressKeyInWindow(display.display, dialog, "Escape");
  await waitFor(() => !windowsTitled(display.display, "Orvane").includes(dialog), { what: "the dialog to go" });
  await sleep(500);
  assert.equal((await app.driver.getAllWindowHandles()).length, 2);
  assert.deepEqual((await state()).tabs[0].sessions, s.tabs[0].sessions);
  for (const id of s.tabs[0].sessions) assert.equal(await app.ui(`isRunning('${id}')`), true);
  assert.deepEqual(bashChildren().sort(), shellsBefore.sort());

  dialog = await openDialog();
  clickInWindow(display.display, dialog, 0.75, 0.85); // the "Close" button, right of "Cancel"
  await waitFor(async () => (await app.driver.getAllWindowHandles()).length === 1, { what: "the second window to close" });
  await app.driver.switchTo().window(mainHandle);
  await waitFor(() => bashChildren().length === 2, { what: "the closed window's shells to end" });
  for (const id of await app.ui("sessions()")) assert.equal(await app.ui(`isRunning('${id}')`), true);
  for (const id of ptys) assert.deepEqual(await app.invoke("pty_write", { id, data: "x" }), { err: "The terminal has closed." });
  await typeInto("echo still$((1+1))\n");
  await waitScreen(/still2\n.*[#$]$/s, undefined, "the first window still working");
});
