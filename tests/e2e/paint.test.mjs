// What the X server shows once a surface is gone: exactly the colour beneath it, with no faint
// remains of the text, dialog or title that was there (pixels read back from the server).
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchApp, pressChord, sleep, startDisplay, waitFor } from "./harness.mjs";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const shots = path.join(repo, "build/screenshots");
mkdirSync(shots, { recursive: true });

// With a GPU the window may be translucent, and the desktop shows through it.
const gpu =
  !process.env.LIBGL_ALWAYS_SOFTWARE && existsSync("/dev/dri") && readdirSync("/dev/dri").some((n) => n.startsWith("renderD"));

// The desktops: a window manager alone, and one with a compositing manager as well.
const DESKTOPS = [
  { name: "window-manager", compositor: false },
  { name: "compositing", compositor: true },
];

async function startDesktop({ compositor }) {
  const screen = await startDisplay({ compositor, windowManager: true });
  if (compositor) await sleep(500);
  return screen;
}

// The screen as RGB bytes, also kept as a picture.
function grab(display, name) {
  const file = path.join(shots, `paint-${name}.png`);
  const env = { ...process.env, DISPLAY: display };
  spawnSync("import", ["-window", "root", file], { env });
  const raw = path.join(shots, `paint-${name}.rgb`);
  spawnSync("convert", [file, "-depth", "8", `rgb:${raw}`]);
  const bytes = readFileSync(raw);
  rmSync(raw);
  return { bytes, width: 1600, file };
}

// The pixels of a rectangle (screen coordinates) that differ from `rgb` by more than `tolerance`.
function strayPixels(shot, { x, y, width, height }, rgb, tolerance = 1) {
  const stray = [];
  for (let row = Math.ceil(y); row < Math.floor(y + height); row++) {
    for (let col = Math.ceil(x); col < Math.floor(x + width); col++) {
      const i = (row * shot.width + col) * 3;
      const px = [shot.bytes[i], shot.bytes[i + 1], shot.bytes[i + 2]];
      if (px.some((v, k) => Math.abs(v - rgb[k]) > tolerance)) stray.push({ col, row, px });
    }
  }
  return stray;
}

const hexRgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.trim().slice(i, i + 2), 16));

for (const desktop of DESKTOPS) {
  test(`no old pixels stay on the screen (${desktop.name})`, { skip: gpu && "the window may be translucent" }, async (t) => {
    const screen = await startDesktop(desktop);
    const app = await launchApp({ display: screen.display });
    t.after(async () => {
      await app.quit();
      screen.stop();
    });
    const js = (script, ...args) => app.driver.executeScript(script, ...args);
    await app.waitScreen(/[$#] ?$/, { what: "the first prompt" });

    // Where the page is on the screen, and the theme's background.
    const env = { ...process.env, DISPLAY: screen.display };
    const ids = spawnSync("xdotool", ["search", "--onlyvisible", "--name", "Orvane"], { env, encoding: "utf8" })
      .stdout.split("\n")
      .filter(Boolean);
    const geometry = spawnSync("xdotool", ["getwindowgeometry", "--shell", ids.at(-1)], { env, encoding: "utf8" }).stdout;
    const at = (name) => Number(new RegExp(`^${name}=(\\d+)`, "m").exec(geometry)[1]);
    const origin = { x: at("X"), y: at("Y") };
    const onScreen = (r) => ({ x: origin.x + r.x, y: origin.y + r.y, width: r.width, height: r.height });
    const rect = (selector) =>
      js(
        `const r = document.querySelector(arguments[0]).getBoundingClientRect();
         return { x: r.x, y: r.y, width: r.width, height: r.height };`,
        selector,
      );
    const bg = hexRgb(await js("return getComputedStyle(document.documentElement).getPropertyValue('--bg')"));
    // The empty part of the terminal: below the prompt line, clear of the scroll bar and padding.
    const row = await js("const r = document.querySelector('[data-testid=pane] .xterm-rows > div'); return r.getBoundingClientRect().height;");
    const emptyTerminal = async () => {
      const pane = await rect("[data-testid=pane] .xterm-screen");
      return { x: pane.x, y: pane.y + 2 * row, width: pane.width - 4, height: pane.height - 3 * row };
    };
    const expectClean = async (name, area, rgb, what) => {
      // The page has drawn what it last changed once two frames have passed.
      await js("return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
      await sleep(300);
      const shot = grab(screen.display, `${desktop.name}-${name}`);
      const stray = strayPixels(shot, onScreen(area), rgb);
      if (stray.length > 0)
        faults.push(`${what}: ${stray.length} pixels are not ${rgb} (first ${JSON.stringify(stray.slice(0, 3))}); see ${shot.file}`);
    };
    const faults = [];

    // The window is opaque where it cannot be translucent, and the page knows why.
    const translucency = await js("return window.__ORVANE__.translucency");
    assert.equal(translucency, "no-gpu");
    assert.equal(await js("return document.documentElement.dataset.opaque"), "");

    // A screenful of text, then clear.
    await app.typeInto("for i in $(seq 1 80); do echo \"line $i ######## ########## ############\"; done\n");
    await app.waitScreen(/line 80 #+ #+ #+\n[^\n]*[$#] ?$/, { what: "a screenful of text" });
    await app.typeInto("clear\n");
    await app.waitScreen(/^[^\n]*[$#] ?$/, { what: "the cleared screen" });
    await expectClean("clear", await emptyTerminal(), bg, "the terminal after clear");

    // The Settings dialog, closed with Escape.
    await pressChord(app.driver, "Ctrl+,");
    await waitFor(() => js("return !!document.querySelector('[data-testid=settings-dialog]')"), { what: "the Settings dialog" });
    // Its opacity control has no effect here, and says why.
    await js("document.querySelector('[data-testid=settings-nav-appearance]').click()");
    const opacity = await waitFor(
      () =>
        js(`const slider = document.querySelector('[data-testid=settings-opacity]');
            return slider && { disabled: slider.disabled, text: slider.closest('.settings-field').textContent };`),
      { what: "the appearance page" },
    );
    assert.equal(opacity.disabled, true);
    assert.match(opacity.text, /Translucency isn't available without GPU drawing/);
    await sleep(300);
    const dialog = await rect("[data-testid=settings-dialog]");
    await pressChord(app.driver, "Escape");
    await waitFor(() => js("return !document.querySelector('[data-testid=settings-dialog]')"), { what: "the dialog to close" });
    const terminal = await emptyTerminal();
    const under = {
      x: Math.max(dialog.x, terminal.x),
      y: Math.max(dialog.y, terminal.y),
      width: Math.min(dialog.x + dialog.width, terminal.x + terminal.width) - Math.max(dialog.x, terminal.x),
      height: Math.min(dialog.y + dialog.height, terminal.y + terminal.height) - Math.max(dialog.y, terminal.y),
    };
    assert.ok(under.width > 100 && under.height > 100, `the dialog covered the terminal: ${JSON.stringify(under)}`);
    await expectClean("settings-closed", under, bg, "where the Settings dialog was");

    // A long tab title, then a short one: the tab shrinks, and where the long title was inside it
    // shows the tab's own colour, the same as its padding that never had anything on it.
    const tabTitle = (text) =>
      js(
        `const title = document.querySelector('.tab.active [data-testid=tab-title]');
         if (title.textContent !== arguments[0]) return null;
         const range = document.createRange();
         range.selectNodeContents(title);
         const text = range.getBoundingClientRect();
         const tab = title.closest('.tab').getBoundingClientRect();
         const close = title.closest('.tab').querySelector('[data-testid=tab-close]')?.getBoundingClientRect();
         return { textX: text.x, textRight: text.right, y: text.y, height: text.height, tabX: tab.x,
                  end: close && close.width > 0 ? close.x : tab.right - 8 };`,
        text,
      );
    const long = "W".repeat(30);
    await app.typeInto(`printf '\\033]0;%s\\007' '${long}'\n`);
    const before = await waitFor(() => tabTitle(long), { what: "the long title" });
    await expectClean("title-long", { x: before.tabX + 1, y: before.y, width: 3, height: before.height }, bg, "the active tab");
    await app.typeInto("printf '\\033]0;%s\\007' 'i'\n");
    const after = await waitFor(() => tabTitle("i"), { what: "the short title" });
    const gone = { x: after.textRight + 2, y: after.y, width: after.end - 2 - (after.textRight + 2), height: after.height };
    assert.ok(gone.width > 10 && before.textRight > after.end, `the long title covered more: ${JSON.stringify({ before, after })}`);
    await expectClean("title-changed", gone, bg, "where the long tab title was");
    assert.deepEqual(faults, []);

    if (!desktop.compositor) {
      // A compositing manager that starts later is heard of, and the window stays opaque.
      await js("window.__paintHeard = null; window.__ORVANE__.listen('translucency-changed', (p) => (window.__paintHeard = p))");
      const later = spawn("xcompmgr", [], { stdio: "ignore", env });
      t.after(() => later.kill());
      const heard = await waitFor(() => js("return window.__paintHeard"), {
        what: "the change of compositing",
      });
      assert.deepEqual(heard, { translucency: "no-gpu" });
      assert.equal(await js("return document.documentElement.dataset.opaque"), "");
    }
  });
}
