// The settings dialog in the real window: opened from the keyboard and the menus at the page each
// asks for, closed by Escape with the keyboard back in the terminal, and changes made on its pages
// followed at once by a second window. Every page is photographed into build/screenshots.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startDisplay, launchApp, waitFor, screenshot, pressChord, typeText, openSecondWindow, sleep } from "./harness.mjs";

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../build/screenshots");
let display;
let app;

before(async () => {
  mkdirSync(shots, { recursive: true });
  display = await startDisplay();
  app = await launchApp({ display: display.display });
  await app.waitScreen(/[#$] ?$/, { what: "the first prompt" });
});

after(async () => {
  await app?.quit();
  display?.stop();
});

const js = (code, ...args) => app.driver.executeScript(code, ...args);
const settings = () => app.ui("settings()");
const dialogOpen = () => js("return !!document.querySelector('[data-testid=dialog]')");
const shownPage = () => js("return document.querySelector('[data-testid=settings-dialog]')?.dataset.page ?? null");
// Photographs the screen once the web view has drawn what the page shows now.
async function shot(name) {
  await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));`);
  screenshot(display.display, path.join(shots, name));
}

// A check that fails with a dialog open must not take the later ones down with it.
afterEach(async () => {
  for (let i = 0; i < 3 && (await dialogOpen()); i++) {
    await pressChord(app.driver, "Escape");
    await sleep(200);
  }
});

async function waitPage(id, what = `the ${id} page`) {
  await waitFor(async () => (await shownPage()) === id, { what });
}

async function click(selector) {
  const element = await waitFor(() => js("return document.querySelector(arguments[0])", selector), { what: selector });
  await element.click();
}

async function openAt(page) {
  await pressChord(app.driver, "Ctrl+,");
  await waitPage("general", "Ctrl+, to open the General page");
  if (page !== "general") {
    await click(`[data-testid=settings-nav-${page}]`);
    await waitPage(page);
  }
}

// Replaces a field's text the way a user does: select all, type.
async function retype(selector, text) {
  await click(selector);
  await waitFor(() => js("return document.activeElement?.matches(arguments[0])", selector), { what: `focus in ${selector}` });
  await pressChord(app.driver, "Ctrl+A");
  await typeText(app.driver, text);
}

test("Ctrl+, opens the General page, and Escape gives the keyboard back to the terminal", async () => {
  await pressChord(app.driver, "Ctrl+,");
  await waitPage("general");
  const texts = await js(`const d = document.querySelector('[data-testid=settings-dialog]');
    return { heading: d.querySelector('.settings-heading').textContent, box: d.getBoundingClientRect().toJSON() };`);
  assert.equal(texts.heading, "General");
  assert.ok(texts.box.width <= 880 && texts.box.height <= 620, JSON.stringify(texts.box));
  await shot("settings-general.png");
  await pressChord(app.driver, "Escape");
  await waitFor(async () => !(await dialogOpen()), { what: "Escape to close the dialog" });
  await app.typeInto("echo typed$((40+2))\n");
  await app.waitScreen(/typed42/, { what: "typing reaching the shell after the dialog" });
});

for (const [how, open, page] of [
  ["the title-bar gear", () => click("[data-testid=settings-button]"), "general"],
  ["the new-tab menu", async () => (await click("[data-testid=new-tab-menu-button]"), click("[data-testid=new-tab-settings]")), "terminal"],
  [
    "the palette's Keyboard shortcuts",
    async () => {
      await pressChord(app.driver, "Ctrl+Shift+P");
      await waitFor(() => js("return document.activeElement?.matches('.palette-input input')"), { what: "the palette's field" });
      await typeText(app.driver, "keyboard shortcuts");
      await waitFor(() => js("return document.querySelector('.palette-row .palette-title')?.textContent === 'Keyboard shortcuts'"), {
        what: "the shortcuts entry first",
      });
      await typeText(app.driver, "\n");
    },
    "shortcuts",
  ],
]) {
  test(`${how} opens the ${page} page`, async () => {
    await open();
    await waitPage(page);
    await click('[data-testid=settings-dialog] button[title="Close (Esc)"]');
    await waitFor(async () => !(await dialogOpen()), { what: "the close button to close the dialog" });
  });
}

test("theme, font size and scrollback changed on their pages reach a second window at once", async () => {
  const second = await openSecondWindow(app);
  const main = await app.driver.getWindowHandle();
  const inSecond = async (check) => {
    await app.driver.switchTo().window(second);
    try {
      return await check();
    } finally {
      await app.driver.switchTo().window(main);
    }
  };

  // Appearance: the mode, then a dark theme chosen in the theme dialog that takes the settings' place.
  await openAt("appearance");
  await click('[role=radiogroup][aria-label=Mode] [role=radio]:nth-child(3)');
  await waitFor(async () => (await settings()).appearance.mode === "dark", { what: "the dark mode" });
  await click("[data-testid=settings-choose-theme]");
  await waitFor(() => js("return document.querySelector('[role=dialog]')?.getAttribute('aria-label') === 'Themes'"), {
    what: "the theme dialog in place of the settings",
  });
  await waitFor(() => js("return document.activeElement?.matches('.theme-search')"), { what: "focus in the theme search" });
  await typeText(app.driver, "dracula");
  await waitFor(() => js("return document.querySelector('.theme-row .theme-name')?.textContent === 'Dracula'"), { what: "Dracula listed first" });
  await typeText(app.driver, "\n");
  await waitFor(async () => !(await dialogOpen()), { what: "Enter to close the theme dialog" });
  assert.equal((await settings()).appearance.darkTheme, "Dracula");

  // Font size: out of range snaps to the bound, then a size in range is kept.
  await openAt("appearance");
  await retype("[data-testid=settings-font-size]", "100");
  await waitFor(async () => (await settings()).font.size === 40, { what: "100 to give 40" });
  await waitFor(() => js("return document.querySelector('[data-testid=settings-font-size]').value === '40'"), { what: "the field to read 40" });
  await retype("[data-testid=settings-font-size]", "18");
  await waitFor(async () => (await settings()).font.size === 18, { what: "the size 18" });

  await click("[data-testid=settings-nav-terminal]");
  await waitPage("terminal");
  await retype("[data-testid=settings-scrollback]", "5000");
  await waitFor(async () => (await settings()).terminal.scrollback === 5000, { what: "the scrollback of 5000" });
  await pressChord(app.driver, "Escape");
  await waitFor(async () => !(await dialogOpen()), { what: "the dialog to close" });

  await inSecond(async () => {
    await waitFor(
      async () => {
        const s = await settings();
        return s.appearance.mode === "dark" && s.appearance.darkTheme === "Dracula" && s.font.size === 18 && s.terminal.scrollback === 5000;
      },
      { what: "the second window's settings" },
    );
    // Its terminal draws in the new size (the emulator writes its rules into a style element).
    await waitFor(() => js("return [...document.querySelectorAll('style')].some((s) => s.textContent.includes('font-size: 18px'))"), {
      what: "the second window's terminal at 18px",
    });
    // Closed again, so that the screen shows the first window from here on. The press comes after
    // the script returns, but the window may be gone before its result reaches the driver, which
    // then cannot read it; the window count below is what tells whether it closed.
    await js("setTimeout(() => document.querySelector('[data-testid=window-close]').click(), 0)").catch(() => {});
  });
  await waitFor(async () => (await app.driver.getAllWindowHandles()).length === 1, { what: "the second window to close" });

  await openAt("appearance");
  await shot("settings-appearance.png");
  await click("[data-testid=settings-nav-terminal]");
  await waitPage("terminal");
  await shot("settings-terminal.png");
});

test("the other pages: AI, Connections & sync, Shortcuts and About", async () => {
  await openAt("ai");
  await waitFor(() => js("return !!document.querySelector('[data-testid=settings-ai-provider]')"), { what: "the AI page's controls" });
  assert.equal(await js("return document.querySelector('[data-testid=settings-ai-check]').disabled"), true, "no key stored: nothing to check");
  await shot("settings-ai.png");

  await click("[data-testid=settings-nav-connections]");
  await waitPage("connections");
  await waitFor(() => js("return /^ssh: \\//.test(document.querySelector('[data-testid=settings-ssh-path]')?.textContent ?? '')"), {
    what: "the ssh line from the host facts",
  });
  await waitFor(() => js("return !!document.querySelector('[data-testid=vault-card]')"), { what: "the vault card" });
  await shot("settings-connections.png");

  await click("[data-testid=settings-nav-shortcuts]");
  await waitPage("shortcuts");
  assert.equal(await js("return document.querySelectorAll('[data-testid=settings-shortcut]').length"), 30);
  await shot("settings-shortcuts.png");

  await click("[data-testid=settings-nav-about]");
  await waitPage("about");
  const version = await js("return document.querySelector('[data-testid=settings-version]').textContent");
  assert.match(version, /^Version \d+\.\d+\.\d+/);
  await shot("settings-about.png");
});

test("the font is chosen from the installed monospace families and reaches the terminal at once", async () => {
  const listed = await app.invoke("fonts_monospace");
  assert.ok(listed.ok.includes("DejaVu Sans Mono"), JSON.stringify(listed));
  await openAt("appearance");
  const options = () => js("return [...document.querySelectorAll('[data-testid=settings-font-family] option')].map((o) => [o.value, o.textContent])");
  await waitFor(async () => (await options()).length > 1, { what: "the installed families" });
  const [builtIn, ...installed] = await options();
  assert.deepEqual(builtIn, ["", "JetBrains Mono (built in, with icon glyphs)"]);
  assert.deepEqual(installed.map(([value]) => value), listed.ok);
  await shot("settings-font-choice.png");

  await js(
    `const select = document.querySelector('[data-testid=settings-font-family]');
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, "DejaVu Sans Mono");
     select.dispatchEvent(new Event("change", { bubbles: true }));`,
  );
  await waitFor(async () => (await settings()).font.family === "DejaVu Sans Mono", { what: "the chosen family saved" });
  // The terminal's own font stack: the choice after the Hebrew face, and a face with Arabic glyphs last.
  const stack = () =>
    js(`const rows = document.querySelector('.xterm-rows');
      return rows ? getComputedStyle(rows).fontFamily : null`);
  await waitFor(async () => (await stack())?.startsWith('"Orvane Hebrew", "DejaVu Sans Mono", "Orvane Mono"'), { what: "the terminal in the chosen font" });
  assert.match(await stack(), /Consolas, "DejaVu Sans Mono", monospace$/);
  await shot("settings-font-chosen.png");
});

test("no page names a PC, a Mac or Linux as somewhere else", async () => {
  await openAt("general");
  const pages = await js("return [...document.querySelectorAll('[data-testid^=settings-nav-]')].map((e) => e.dataset.testid.slice('settings-nav-'.length))");
  for (const page of pages) {
    await click(`[data-testid=settings-nav-${page}]`);
    await waitPage(page);
    const words = await js("return document.querySelector('[data-testid=settings-dialog]').textContent");
    for (const banned of [/\bthis PC\b/i, /\byour Mac\b/, /like on Linux/]) assert.doesNotMatch(words, banned, `the ${page} page`);
  }
  await click("[data-testid=settings-nav-terminal]");
  await waitPage("terminal");
  assert.match(await js("return document.querySelector('[data-testid=settings-dialog]').textContent"), /Selecting text copies it\./);
});
