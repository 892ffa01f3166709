// Keys in the real window: table shortcuts go to the window, everything else to the shell;
// dialogs keep Escape; the palette runs actions; a theme reaches every window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { spawnSync } from "node:child_process";
import { startDisplay, launchApp, waitFor, screenshot, pressChord, typeText, sleep, visibleWindows } from "./harness.mjs";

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
const dialogOpen = () => app.driver.executeScript("return !!document.querySelector('[data-testid=dialog]')");

const waitScreen = (pattern, what) => app.waitScreen(pattern, { what });

const typeInTerminal = (text) => app.typeInto(text);

test("table shortcuts reach the window and not the shell; Ctrl+C without a selection reaches the shell", async () => {
  await waitScreen(/[#$]$/, "the first prompt");
  // cat -v shows any byte that leaks through as visible text.
  await typeInTerminal("cat -v\n");
  await sleep(300);
  const size = (await app.ui("settings()")).font.size;
  await pressChord(app.driver, "Ctrl+=");
  await waitFor(async () => (await app.ui("settings()")).font.size === size + 1, { what: "Ctrl+= to zoom in" });
  await pressChord(app.driver, "Ctrl+Shift+=");
  await waitFor(async () => (await app.ui("settings()")).font.size === size + 2, { what: "Ctrl++ (with Shift) to zoom in" });
  await pressChord(app.driver, "Ctrl+0");
  await waitFor(async () => (await app.ui("settings()")).font.size === size, { what: "Ctrl+0 to reset" });
  await pressChord(app.driver, "Ctrl+Shift+T");
  await waitFor(async () => (await state()).tabs.length === 2, { what: "Ctrl+Shift+T to open a tab" });
  await pressChord(app.driver, "Ctrl+Tab");
  await waitFor(async () => (await state()).activeTab === "tab1", { what: "Ctrl+Tab back to the first tab" });
  await pressChord(app.driver, "Ctrl+PageDown");
  await waitFor(async () => (await state()).activeTab === "tab2", { what: "Ctrl+PgDn to the next tab" });
  await pressChord(app.driver, "Ctrl+PageUp");
  await waitFor(async () => (await state()).activeTab === "tab1", { what: "Ctrl+PgUp back to the first tab" });

  await typeInTerminal("typed");
  await waitScreen(/^typed$/m, "plain keys echoed by cat");
  await pressChord(app.driver, "Ctrl+C");
  await waitScreen(/typed\^C\n.*[#$]$/s, "Ctrl+C ending cat");
  assert.doesNotMatch(await app.screenText(), /\^\[|\^T|\^I|5~|6~/, "no table shortcut reached the shell");
  assert.equal((await state()).tabs.length, 2);

  // Alone in its tab, the pane has nothing on its left: Alt+Left goes to the program.
  await typeInTerminal("cat -v\n");
  await sleep(300);
  await pressChord(app.driver, "Alt+Left");
  await waitScreen(/\^\[\[1;3D$/m, "Alt+Left reaching cat");
  await pressChord(app.driver, "Ctrl+C");
  await waitScreen(/3D\^C\n.*[#$]$/s, "Ctrl+C ending cat");
});

test("Escape in a dialog closes it and never reaches the terminal", async () => {
  await typeInTerminal("clear; cat -v\n");
  await sleep(300);
  await pressChord(app.driver, "Ctrl+Shift+P");
  await waitFor(dialogOpen, { what: "the palette" });
  screenshot(display.display, path.join(shots, "shortcuts-palette.png"));
  await pressChord(app.driver, "Escape");
  await waitFor(async () => !(await dialogOpen()), { what: "Escape to close the palette" });
  await typeInTerminal("after");
  await waitScreen(/^after$/m, "typing into the terminal again");
  await pressChord(app.driver, "Ctrl+C");
  await waitScreen(/after\^C\n.*[#$]$/s, "Ctrl+C ending cat");
  assert.doesNotMatch(await app.screenText(), /\^\[/, "Escape reached the shell");
});

test("the palette runs the action the user picks", async () => {
  const tab = (await state()).tabs.find((t) => t.id === "tab1");
  assert.equal(tab.sessions.length, 1);
  await pressChord(app.driver, "Ctrl+Shift+P");
  await waitFor(dialogOpen, { what: "the palette" });
  await typeText(app.driver, "split right");
  await waitFor(
    () => app.driver.executeScript("return document.querySelector('.palette-row.selected .palette-title')?.textContent === 'Split right'"),
    { what: "Split right selected" },
  );
  await typeText(app.driver, "\n");
  await waitFor(async () => (await state()).tabs.find((t) => t.id === "tab1").sessions.length === 2, { what: "the split" });
  assert.equal(await dialogOpen(), false);
});

test("choosing a theme recolours the terminal and the chrome in every open window", async () => {
  const main = await app.driver.getWindowHandle();
  const [mainX] = visibleWindows(display.display, "Orvane");
  assert.deepEqual(await app.invoke("new_window"), { ok: null });
  const second = (
    await waitFor(async () => {
      const all = await app.driver.getAllWindowHandles();
      return all.length === 2 ? all : null;
    }, { what: "a second window" })
  ).find((h) => h !== main);

  const look = () =>
    app.driver.executeScript(`
      const bg = (s) => getComputedStyle(document.querySelector(s)).backgroundColor;
      return { terminal: bg("[data-testid=terminal-area]"), chrome: bg("[data-testid=titlebar]"),
               themeBg: document.documentElement.style.getPropertyValue("--bg") };`);
  await app.driver.switchTo().window(second);
  await waitFor(async () => (await app.driver.executeScript("return window.__ORVANE_UI__?.state().tabs.length")) === 1, {
    what: "the second window's tab",
  });
  const before = await look();
  // Without a window manager both windows open at the same place: move the new one aside
  // so the screenshots show both.
  const xdo = (...args) => spawnSync("xdotool", args, { env: { ...process.env, DISPLAY: display.display } });
  const secondX = visibleWindows(display.display, "Orvane").find((id) => id !== mainX);
  if (secondX) xdo("windowmove", secondX, "420", "300");
  if (mainX) xdo("windowraise", mainX);
  await app.driver.switchTo().window(main);
  assert.deepEqual(await look(), before);

  await pressChord(app.driver, "Ctrl+Shift+M");
  await waitFor(() => app.driver.executeScript("return document.activeElement?.className === 'theme-search'"), {
    what: "the theme dialog's search",
  });
  const header = await app.driver.findElement({ css: "[data-testid=dialog-header]" }).getText();
  assert.equal(header, "Theme");
  await pressChord(app.driver, "Down"); // the next theme of the list is applied at once
  await waitFor(async () => (await look()).themeBg !== before.themeBg, { what: "the new theme in this window" });
  screenshot(display.display, path.join(shots, "shortcuts-theme-dialog.png"));
  await pressChord(app.driver, "Enter");
  await waitFor(async () => !(await dialogOpen()), { what: "Enter to close the theme dialog" });
  const after = await look();
  assert.notEqual(after.terminal, before.terminal);
  assert.notEqual(after.chrome, before.chrome);

  await app.driver.switchTo().window(second);
  await waitFor(async () => JSON.stringify(await look()) === JSON.stringify(after), { what: "the theme in the second window" });
  if (secondX) xdo("windowraise", secondX);
  await sleep(300); // let the raised window draw before the picture
  screenshot(display.display, path.join(shots, "shortcuts-theme-both-windows.png"));
  await app.driver.switchTo().window(main);
});
