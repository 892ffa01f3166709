// The window's tabs, splits and folders come back when the program starts again, unless the
// settings turn that off. A folder comes from the shell's own report or, for shells that make
// none, from where the system sees the shell.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { startDisplay, launchApp, waitFor, pressChord, sleep } from "./harness.mjs";

let display;
const apps = [];

before(async () => {
  display = await startDisplay();
});

after(async () => {
  for (const app of apps) await app.quit({ keepData: true });
  const last = apps.at(-1);
  if (last) for (const dir of [last.dataDir, last.runtimeDir, last.home]) rmSync(dir, { recursive: true, force: true });
  display?.stop();
});

async function start(folders = {}) {
  const app = await launchApp({ display: display.display, ...folders });
  apps.push(app);
  return app;
}

const state = (app) => app.ui("state()");
const activeIndex = (s) => s.tabs.findIndex((t) => t.id === s.activeTab);

test("tabs, splits and folders come back after a restart, and the setting turns that off", async () => {
  const first = await start();
  await first.waitScreen(/[#$] ?$/, { what: "the first prompt" });
  // The shell reports its folder as shells do (OSC 7); the split starts in the same folder.
  await first.typeInto("cd /tmp && printf '\\033]7;file://localhost/tmp\\007'\n");
  await sleep(300);
  await pressChord(first.driver, "Alt+Shift+=");
  await waitFor(async () => (await state(first)).tabs[0].sessions.length === 2, { what: "the split" });
  await pressChord(first.driver, "Ctrl+Shift+T");
  await waitFor(async () => (await state(first)).tabs.length === 2, { what: "the second tab" });
  // This shell says nothing about its folder: the host sees where it is.
  await first.waitScreen(/[#$] ?$/, { what: "the second tab's prompt" });
  await first.typeInto("cd /usr\n");

  const sessionFile = path.join(first.dataDir, ".session.json");
  await waitFor(
    () => existsSync(sessionFile) && /"tabs":\[.*"cwd":"\/usr".*\].*"active":1/.test(readFileSync(sessionFile, "utf8")),
    { what: "the kept layout", timeout: 20000 },
  );
  const folders = { dataDir: first.dataDir, runtimeDir: first.runtimeDir, home: first.home };
  await first.quit({ keepData: true });

  const second = await start(folders);
  const restored = await waitFor(async () => {
    const s = await state(second);
    return s.tabs.length === 2 && s.tabs[0].sessions.length === 2 && s;
  }, { what: "two tabs, the first split" });
  assert.equal(activeIndex(restored), 1, "the tab that was active is active again");
  const [left, right] = restored.tabs[0].sessions;
  assert.equal(restored.tabs[0].focused, right, "the pane that had the focus has it again");
  await pressChord(second.driver, "Ctrl+Shift+Tab");
  for (const [id, move] of [[right, "Alt+Left"], [left, null]]) {
    await second.waitScreen(/[#$] ?$/, { id, what: `the prompt in ${id}` });
    await second.typeInto("pwd\n", id);
    await second.waitScreen(/^\/tmp$/m, { id, what: `pane ${id} in /tmp` });
    if (move) await pressChord(second.driver, move);
  }
  await pressChord(second.driver, "Ctrl+Shift+Tab");
  const [usr] = (await state(second)).tabs[1].sessions;
  await second.waitScreen(/[#$] ?$/, { id: usr, what: "the second tab's prompt" });
  await second.typeInto("pwd\n", usr);
  await second.waitScreen(/^\/usr$/m, { id: usr, what: "the second tab in /usr" });
  await second.quit({ keepData: true });

  const settingsFile = path.join(folders.dataDir, "settings.json");
  const settings = existsSync(settingsFile) ? JSON.parse(readFileSync(settingsFile, "utf8")) : {};
  settings.terminal = { ...settings.terminal, restoreSession: false };
  writeFileSync(settingsFile, JSON.stringify(settings));
  const third = await start(folders);
  await third.waitScreen(/[#$] ?$/, { what: "the prompt of a fresh window" });
  await sleep(1500);
  const fresh = await state(third);
  assert.equal(fresh.tabs.length, 1);
  assert.equal(fresh.tabs[0].sessions.length, 1);
});
