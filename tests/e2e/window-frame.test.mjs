// The window's own frame under a window manager (openbox): resize edges dragged with the real
// pointer, the terminal area beside the Connections edge tab, tooltips over open menus, the
// Maximize button following the window's state and where a second window opens. Geometry is read
// back from the X server; photographs go to build/screenshots/window-frame-*.png.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startDisplay, launchApp, waitFor, screenshot, sleep, openSecondWindow } from "./harness.mjs";

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../build/screenshots");
let display;
let app;
let xenv;
let main;

const x = (...args) => spawnSync(args[0], args.slice(1), { env: xenv, encoding: "utf8" });

function geometry(id) {
  const text = x("xdotool", "getwindowgeometry", "--shell", id).stdout;
  const value = (name) => Number(new RegExp(`^${name}=(-?\\d+)`, "m").exec(text)?.[1] ?? NaN);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

// Top-level windows of ours that are mapped, as X ids.
function ourWindows() {
  return x("xdotool", "search", "--onlyvisible", "--class", "orvane").stdout.split("\n").filter(Boolean);
}

const rect = (selector) =>
  app.driver.executeScript(
    `const e = document.querySelector(arguments[0]); if (!e) return null;
     const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };`,
    selector,
  );

// The raw RGB bytes of a rectangle of the screen, read back from the X server.
function pixels(file, left, top, width, height) {
  const r = spawnSync("convert", [file, "-crop", `${width}x${height}+${left}+${top}`, "+repage", "-depth", "8", "rgb:-"], {
    maxBuffer: 1 << 24,
  });
  return r.stdout;
}

before(async () => {
  display = await startDisplay({ windowManager: true });
  xenv = { ...process.env, DISPLAY: display.display };
  app = await launchApp({ display: display.display });
  await waitFor(async () => (await app.ui("state()")).tabs.length === 1, { what: "the first tab" });
  await app.waitScreen(/[#$] ?$/, { what: "the first prompt" });
  main = await waitFor(() => ourWindows()[0], { what: "the main window on screen" });
});

after(async () => {
  await app?.quit();
  display?.stop();
});

test("the Connections edge tab has a strip of its own beside the terminal's first column", async () => {
  await app.typeInto("stty size\n");
  await app.waitScreen(/^(\d+) (\d+)$/m, { what: "the terminal's size" });
  const [, rows] = /^(\d+) (\d+)$/m.exec(await app.screenText()).map(Number);
  // Column 1 alone is written on every row.
  await app.typeInto(`clear; for i in $(seq ${rows}); do echo X; done\n`);
  await app.waitScreen(/(X\n){8}/, { what: "a column of X" });
  await sleep(500);

  const tab = await rect("[data-testid=connections-edge-tab]");
  const screen = await rect("[data-testid=pane] .xterm-screen");
  assert.ok(tab && screen, "the edge tab and the terminal are on the page");

  // Read back from the X server: the cell of column 1 level with the tab shows the same X as the
  // cell of column 1 two rows from the top.
  const at = geometry(main);
  const file = screenshot(display.display, path.join(shots, "window-frame-edge-tab.png"));
  const cellHeight = screen.height / rows;
  const width = 7;
  const height = Math.floor(cellHeight) - 2;
  const left = Math.round(at.x + screen.left) + 1;
  const rowOf = (y) => Math.floor((y - screen.top) / cellHeight);
  const middle = rowOf((tab.top + tab.bottom) / 2);
  const cell = (row) => pixels(file, left, Math.round(at.y + screen.top + row * cellHeight) + 1, width, height);
  const beside = cell(middle);
  const above = cell(2);
  assert.equal(beside.length, width * height * 3);
  let differing = 0;
  for (let i = 0; i < beside.length; i += 3) {
    const d = Math.abs(beside[i] - above[i]) + Math.abs(beside[i + 1] - above[i + 1]) + Math.abs(beside[i + 2] - above[i + 2]);
    if (d > 60) differing += 1;
  }
  assert.ok(differing <= (width * height) / 20, `column 1 beside the tab differs in ${differing} pixels`);
  const inked = [...above].some((v, i) => i % 3 === 0 && Math.abs(v - above[0]) > 60);
  assert.ok(inked, "the cell holds a glyph");
  assert.ok(tab.right <= screen.left, `the tab (right ${tab.right}) ends before column 1 (left ${screen.left})`);
});

test("a titled control shows no tooltip over its own open menu", async () => {
  const chevron = "[data-testid=new-tab-menu-button]";
  const title = () => app.driver.executeScript(`return document.querySelector(arguments[0]).getAttribute("title")`, chevron);
  assert.equal(await title(), "Open a shell or a connection");
  const r = await rect(chevron);
  const at = geometry(main);
  // A real hover and click: the pointer stays on the chevron, where the engine would show its title.
  x("xdotool", "mousemove", "--sync", String(Math.round(at.x + r.left + r.width / 2)), String(Math.round(at.y + r.top + r.height / 2)));
  x("xdotool", "click", "1");
  await waitFor(() => app.driver.executeScript("return !!document.querySelector('[data-testid=new-tab-menu]')"), {
    what: "the new-tab menu",
  });
  assert.equal(await title(), null);
  // Long past the engine's tooltip delay, no tooltip window is mapped over the menu.
  await sleep(2000);
  screenshot(display.display, path.join(shots, "window-frame-new-tab-menu.png"));
  assert.deepEqual(ourWindows(), [main], "only the main window is mapped: no tooltip");
  x("xdotool", "key", "Escape");
  await waitFor(async () => (await title()) === "Open a shell or a connection", { what: "the title back once the menu closed" });
});

// Each drag: where on the window it starts (fractions of its size, or pixels in from an edge)
// and how far the pointer moves; what the window's geometry becomes.
const drags = [
  { edge: "bottom-right", from: (g) => [g.width - 2, g.height - 2], by: [120, 80], want: (g) => ({ ...g, width: g.width + 120, height: g.height + 80 }) },
  { edge: "left", from: (g) => [1, g.height / 2], by: [100, 0], want: (g) => ({ ...g, x: g.x + 100, width: g.width - 100 }) },
  { edge: "top", from: (g) => [g.width / 2, 1], by: [0, 60], want: (g) => ({ ...g, y: g.y + 60, height: g.height - 60 }) },
  { edge: "right", from: (g) => [g.width - 2, g.height / 2], by: [-90, 0], want: (g) => ({ ...g, width: g.width - 90 }) },
  // Never smaller than the window's minimum size.
  { edge: "bottom-right", from: (g) => [g.width - 2, g.height - 2], by: [-3000, -3000], want: (g) => ({ ...g, width: 560, height: 340 }) },
];

async function drag(from, by) {
  const g = geometry(main);
  const [fx, fy] = from(g);
  const sx = Math.round(g.x + fx);
  const sy = Math.round(g.y + fy);
  x("xdotool", "mousemove", "--sync", String(sx), String(sy));
  await sleep(200);
  x("xdotool", "mousedown", "1");
  await sleep(400);
  for (let step = 1; step <= 4; step++) {
    x("xdotool", "mousemove", String(Math.max(0, sx + Math.round((by[0] * step) / 4))), String(Math.max(0, sy + Math.round((by[1] * step) / 4))));
    await sleep(100);
  }
  await sleep(300);
  x("xdotool", "mouseup", "1");
  return g;
}

test("the window's edges and corners resize it with the pointer", async () => {
  for (const { edge, from, by, want } of drags) {
    const cursor = await app.driver.executeScript(
      `const e = document.querySelector('[data-testid=resize-edge][data-edge="' + arguments[0] + '"]'); return e && getComputedStyle(e).cursor;`,
      edge,
    );
    assert.match(String(cursor), /resize$/, `${edge} has a resize cursor`);
    const start = await drag(from, by);
    const expected = want(start);
    await waitFor(
      () => {
        const g = geometry(main);
        return ["x", "y", "width", "height"].every((k) => Math.abs(g[k] - expected[k]) <= 2);
      },
      { timeout: 5000, what: `${edge} dragged by ${by}: ${JSON.stringify(expected)} (now ${JSON.stringify(geometry(main))})` },
    );
  }
  screenshot(display.display, path.join(shots, "window-frame-resized.png"));
  // The last size is kept for the next start.
  const { width, height } = geometry(main);
  await waitFor(
    () => {
      const saved = JSON.parse(readFileSync(path.join(app.dataDir, ".window-state.json"), "utf8")).main;
      return saved.width === width && saved.height === height;
    },
    { what: "the window's size in its saved state" },
  );
});

test("the Maximize button reads Restore while the window is maximized, and has no resize edges", async () => {
  const button = () =>
    app.driver.executeScript("const b = document.querySelector('[data-testid=window-maximize]'); return b.title + '|' + b.getAttribute('aria-label');");
  const edges = () => app.driver.executeScript("return document.querySelectorAll('[data-testid=resize-edge]').length");
  assert.equal(await button(), "Maximize|Maximize");
  assert.equal(await edges(), 8);
  for (const [maximized, label, count] of [
    [true, "Restore", 0],
    [false, "Maximize", 8],
  ]) {
    // Pressed with the real pointer, as a user does.
    const r = await rect("[data-testid=window-maximize]");
    const at = geometry(main);
    x("xdotool", "mousemove", "--sync", String(Math.round(at.x + r.left + r.width / 2)), String(Math.round(at.y + r.top + r.height / 2)));
    x("xdotool", "click", "1");
    await waitFor(async () => (await button()) === `${label}|${label}`, { what: `the button reading ${label}` });
    assert.deepEqual(await app.shell("window.isMaximized"), { ok: maximized });
    assert.equal(await edges(), count);
    if (maximized) {
      const g = geometry(main);
      assert.deepEqual([g.width, g.height], [1600, 1000]);
      screenshot(display.display, path.join(shots, "window-frame-maximized.png"));
      // A press at the edge of a maximized window resizes nothing.
      await drag((w) => [w.width - 2, w.height - 2], [-100, -100]);
      await sleep(500);
      assert.deepEqual(geometry(main), g);
    }
  }
});

test("a second window opens cascaded from the window that asked", async () => {
  await waitFor(() => geometry(main).width < 1600, { what: "the main window restored" });
  const from = geometry(main);
  await openSecondWindow(app);
  const second = await waitFor(() => ourWindows().find((id) => id !== main), { what: "the second window on screen" });
  await waitFor(
    () => {
      const g = geometry(second);
      return g.x === from.x + 32 && g.y === from.y + 32;
    },
    { timeout: 5000, what: `the second window at ${from.x + 32},${from.y + 32} (now ${JSON.stringify(geometry(second))})` },
  );
  await sleep(500);
  screenshot(display.display, path.join(shots, "window-frame-second-window.png"));
});
