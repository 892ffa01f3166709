// X selections in the real window: selecting sets PRIMARY with its line breaks and leaves the
// clipboard alone; the middle button pastes PRIMARY. Closing a pane or tab that runs a program asks.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { spawnSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import {
  startDisplay,
  launchApp,
  waitFor,
  screenshot,
  pressChord,
  sleep,
  windowsTitled,
  pressKeyInWindow,
  clickInWindow,
  visibleWindows,
} from "./harness.mjs";

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../build/screenshots");
let display;
let app;

before(async () => {
  mkdirSync(shots, { recursive: true });
  display = await startDisplay();
  app = await launchApp({ display: display.display });
});

after(async () => {
  await app?.quit();
  display?.stop();
});

const xenv = () => ({ ...process.env, DISPLAY: display.display });
const xclipOut = (selection) =>
  spawnSync("xclip", ["-o", "-selection", selection], { env: xenv(), encoding: "utf8", timeout: 5000 }).stdout;
// xclip stays in the background as the selection's owner until another client takes it.
const xclipIn = (selection, text) =>
  spawnSync("xclip", ["-i", "-selection", selection], { env: xenv(), input: text, stdio: ["pipe", "ignore", "ignore"], timeout: 5000 });
const xdotool = (...args) => spawnSync("xdotool", args, { env: xenv(), encoding: "utf8" });
const state = () => app.ui("state()");

// Screen coordinates of a point in a cell of the focused terminal: a third into its column,
// halfway down its row.
async function cellPoint(row, col) {
  const win = await waitFor(() => visibleWindows(display.display, "Orvane")[0], { what: "the main window" });
  const geometry = xdotool("getwindowgeometry", "--shell", win).stdout;
  const value = (name) => Number(new RegExp(`^${name}=(\\d+)`, "m").exec(geometry)[1]);
  const cell = await app.driver.executeScript(`
    const pane = document.querySelector('[data-testid=pane][data-session="' + window.__ORVANE_UI__.focused() + '"]');
    const screen = pane.querySelector('.xterm-screen').getBoundingClientRect();
    const rows = pane.querySelectorAll('.xterm-rows > div').length || 24;
    const probe = pane.querySelector('.xterm-char-measure-element')?.getBoundingClientRect();
    return { left: screen.left, top: screen.top, height: screen.height / rows, width: probe && probe.width ? probe.width / 32 : 8 };`);
  const width = cell.width > 0 ? cell.width : 8;
  return {
    x: Math.round(value("X") + cell.left + (col + 0.3) * width),
    y: Math.round(value("Y") + cell.top + (row + 0.5) * cell.height),
  };
}

test("selecting two lines sets PRIMARY with the line break and leaves the clipboard; the middle button pastes PRIMARY", async () => {
  await app.waitScreen(/[#$] ?$/, { what: "the first prompt" });
  xclipIn("clipboard", "from the clipboard");
  await app.typeInto("clear; printf 'alpha one\\nbeta two\\n'\n");
  await app.waitScreen(/^alpha one\nbeta two\n/m, { what: "the two lines" });
  const lines = (await app.screenText()).split("\n");
  const row = lines.indexOf("alpha one");
  assert.ok(row >= 0, `the screen reads ${JSON.stringify(lines)}`);

  const from = await cellPoint(row, 0);
  const to = await cellPoint(row + 1, 8);
  xdotool("mousemove", "--sync", String(from.x), String(from.y));
  xdotool("mousedown", "1");
  for (const f of [0.3, 0.6, 1]) {
    xdotool("mousemove", "--sync", String(Math.round(from.x + (to.x - from.x) * f)), String(Math.round(from.y + (to.y - from.y) * f)));
    await sleep(50);
  }
  xdotool("mouseup", "1");
  await waitFor(() => xclipOut("primary") === "alpha one\nbeta two", {
    what: `PRIMARY to hold both lines (it holds ${JSON.stringify(xclipOut("primary"))})`,
    timeout: 5000,
  });
  screenshot(display.display, path.join(shots, "selection-primary.png"));
  // PRIMARY stays the selection's text a while later, whatever else the engine does with it.
  await sleep(500);
  assert.equal(xclipOut("primary"), "alpha one\nbeta two");
  assert.equal(xclipOut("clipboard"), "from the clipboard", "selecting leaves the clipboard as it was");

  await app.typeInto("cat\n");
  await sleep(300);
  xclipIn("primary", "from primary");
  const mid = await cellPoint(row, 4);
  xdotool("mousemove", "--sync", String(mid.x), String(mid.y));
  xdotool("click", "2");
  await app.waitScreen(/^from primary$/m, { what: "PRIMARY pasted by the middle button" });
  await app.typeInto("\n");
  await app.waitScreen(/^from primary\nfrom primary$/m, { what: "cat echoing the pasted line" });
  assert.doesNotMatch(await app.screenText(), /from the clipboard/, "the middle button does not paste the clipboard");
  screenshot(display.display, path.join(shots, "selection-middle-paste.png"));
  await pressChord(app.driver, "Ctrl+C");
});

test("closing a pane or a tab that runs a program asks first; an idle one closes at once", async () => {
  const confirmBox = () => windowsTitled(display.display, "Orvane")[0];
  await pressChord(app.driver, "Ctrl+Shift+T");
  await waitFor(async () => (await state()).tabs.length === 2, { what: "a second tab" });
  await app.waitScreen(/[#$] ?$/, { what: "the second tab's prompt" });
  await app.typeInto("sleep 300\n");
  await sleep(300);

  // Cancel keeps the pane and its program.
  await pressChord(app.driver, "Ctrl+Shift+W");
  const box = await waitFor(confirmBox, { what: "the question before closing a busy pane" });
  screenshot(display.display, path.join(shots, "close-busy-pane.png"));
  pressKeyInWindow(display.display, box, "Escape");
  await waitFor(() => !confirmBox(), { what: "the box to go" });
  await sleep(300);
  assert.equal((await state()).tabs.length, 2, "Cancel keeps the pane");

  // The tab's close button asks too; OK closes it.
  const close = await app.driver.executeScript(
    "return [...document.querySelectorAll('[data-testid=tab-close]')].at(-1)",
  );
  await close.click();
  const again = await waitFor(confirmBox, { what: "the question before closing a busy tab" });
  clickInWindow(display.display, again, 0.75, 0.85); // "Close", right of "Cancel"
  await waitFor(async () => (await state()).tabs.length === 1, { what: "OK to close the tab" });

  // An idle pane closes without a question.
  await pressChord(app.driver, "Ctrl+Shift+T");
  await waitFor(async () => (await state()).tabs.length === 2, { what: "another tab" });
  await app.waitScreen(/[#$] ?$/, { what: "its prompt" });
  await pressChord(app.driver, "Ctrl+Shift+W");
  await waitFor(async () => (await state()).tabs.length === 1, { what: "the idle pane to close" });
  assert.equal(confirmBox(), undefined, "nothing asks for an idle pane");
});
