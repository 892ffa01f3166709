// What a new user meets in the first minutes, in the real window: Ctrl+, opens the settings and
// commands of features this build lacks say so, leaving the keyboard working; the theme dialog
// takes back a preview on Escape; the palette finds appearance and text-size entries by name; find
// starts at the newest match; tabs name the running program; a refused SSH connection says so,
// readably on a light theme.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startDisplay, launchApp, waitFor, screenshot, pressChord, typeText, sleep, freePort } from "./harness.mjs";

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../build/screenshots");
let display;
let app;

before(async () => {
  mkdirSync(shots, { recursive: true });
  display = await startDisplay();
  app = await launchApp({ display: display.display });
});

// A check that fails with a dialog open must not take the later ones down with it.
afterEach(async () => {
  for (let i = 0; i < 3 && (await dialogOpen()); i++) {
    await pressChord(app.driver, "Escape");
    await sleep(200);
  }
});

after(async () => {
  await app?.quit();
  display?.stop();
});

const state = () => app.ui("state()");
const settings = () => app.ui("settings()");
const js = (code, ...args) => app.driver.executeScript(code, ...args);
const dialogOpen = () => js("return !!document.querySelector('[data-testid=dialog]')");
const toasts = () => js("return [...document.querySelectorAll('[data-testid=toast]')].map((t) => t.textContent)");

const waitScreen = (pattern, what, id) => app.waitScreen(pattern, { id, what });

const typeInTerminal = (text) => app.typeInto(text);

// Types into a dialog's search field once it has the focus (keys sent before would go elsewhere
// on a busy machine), and waits until it holds `value`.
async function typeInField(selector, text, value) {
  await waitFor(() => js("return !!document.activeElement?.matches(arguments[0])", selector), { what: `focus in ${selector}` });
  await typeText(app.driver, text);
  await waitFor(() => js("return document.querySelector(arguments[0])?.value === arguments[1]", selector, value), {
    what: `${selector} to read ${value}`,
  });
  await sleep(100); // the filtered list renders with the change
}

const paletteTitles = () => js("return [...document.querySelectorAll('.palette-row .palette-title')].map((e) => e.textContent)");

async function paletteRows(query) {
  await pressChord(app.driver, "Ctrl+Shift+P");
  await waitFor(dialogOpen, { what: "the palette" });
  await typeInField(".palette-input input", query, query);
  return paletteTitles();
}

test("Ctrl+, opens the settings, the AI keys open and close the assistant's panel, and every later shortcut still works", async () => {
  await waitScreen(/[#$] ?$/, "the first prompt");
  const before = await settings();
  await pressChord(app.driver, "Ctrl+,");
  await waitFor(() => js("return document.querySelector('[data-testid=settings-dialog]')?.dataset.page === 'general'"), { what: "the settings dialog" });
  await pressChord(app.driver, "Escape");
  await waitFor(async () => !(await dialogOpen()), { what: "Escape to close the settings" });
  const panelShown = () => js("return !!document.querySelector('[data-testid=ai-panel]')");
  for (const [chord, shown] of [["Ctrl+Shift+I", true], ["Ctrl+Shift+I", false], ["Ctrl+Shift+E", true]]) {
    await pressChord(app.driver, chord);
    await waitFor(async () => (await panelShown()) === shown, { what: `${chord} to ${shown ? "show" : "hide"} the AI panel` });
  }
  // No key yet: explaining asks for one instead of sending anything.
  await waitFor(() => js("return !!document.querySelector('[data-testid=ai-key-entry]')"), { what: "the key entry" });
  screenshot(display.display, path.join(shots, "firstminutes-ai-panel.png"));
  await pressChord(app.driver, "Ctrl+Shift+I");
  await waitFor(async () => !(await panelShown()), { what: "the panel to hide again" });
  assert.deepEqual(await toasts(), []);
  assert.deepEqual(await settings(), before, "the panel is closed again and nothing else changed");
  await pressChord(app.driver, "Ctrl+Shift+T");
  await waitFor(async () => (await state()).tabs.length === 2, { what: "Ctrl+Shift+T after Ctrl+," });
  await pressChord(app.driver, "Ctrl+Shift+W");
  await waitFor(async () => (await state()).tabs.length === 1, { what: "the second tab to close" });
});

test("the palette lists no dead entries and finds the appearance and text size by name", async () => {
  const all = await paletteRows("");
  for (const live of ["Connections", "Settings", "Keyboard shortcuts", "Ask AI", "Explain selection with AI"]) assert.ok(all.includes(live), `${live} is listed`);
  for (const dead of ["Check for updates"]) {
    assert.ok(!all.includes(dead), `${dead} is not listed`);
  }
  await typeInField(".palette-input input", "light", "light");
  let rows = await paletteTitles();
  assert.match(rows[0], /mode/, `"light" finds an appearance entry first, not ${rows[0]}`);
  screenshot(display.display, path.join(shots, "firstminutes-palette-light.png"));
  await pressChord(app.driver, "Escape");
  rows = await paletteRows("font");
  assert.deepEqual(rows.slice(0, 3), ["Bigger text", "Smaller text", "Reset text size"]);
  await pressChord(app.driver, "Escape");
  await waitFor(async () => !(await dialogOpen()), { what: "the palette to close" });
});

test("Escape in the theme dialog takes back a theme previewed with the arrow keys", async () => {
  const opened = (await settings()).appearance;
  await pressChord(app.driver, "Ctrl+Shift+M");
  await waitFor(dialogOpen, { what: "the theme dialog" });
  const labels = await js("return [...document.querySelectorAll('[role=radio]')].map((b) => b.textContent)");
  assert.ok(labels.includes("Match system") && !labels.includes("Match Windows"), labels.join(", "));
  await pressChord(app.driver, "Down");
  await pressChord(app.driver, "Down");
  await waitFor(async () => JSON.stringify((await settings()).appearance) !== JSON.stringify(opened), { what: "the preview" });
  screenshot(display.display, path.join(shots, "firstminutes-theme-preview.png"));
  await pressChord(app.driver, "Escape");
  await waitFor(async () => !(await dialogOpen()), { what: "Escape to close the dialog" });
  assert.deepEqual((await settings()).appearance, opened);

  // After a search, Enter keeps the first theme the list shows.
  await pressChord(app.driver, "Ctrl+Shift+M");
  await waitFor(dialogOpen, { what: "the theme dialog" });
  await typeInField(".theme-search", "nord", "nord");
  const first = await js("return document.querySelector('.theme-row .theme-name')?.textContent");
  await typeText(app.driver, "\n");
  await waitFor(async () => !(await dialogOpen()), { what: "Enter to close the dialog" });
  const kept = (await settings()).appearance;
  assert.ok([kept.lightTheme, kept.darkTheme].includes(first), `${first} kept: ${JSON.stringify(kept)}`);
});

test("a tab names the program its shell runs, and a split shows which pane has the focus", async () => {
  const tabTitle = () => js("return document.querySelector('[data-testid=tab][data-active=true] [data-testid=tab-title]').textContent");
  const atPrompt = await tabTitle();
  await typeInTerminal("sleep 30\n");
  await waitFor(async () => (await tabTitle()) === "sleep", { what: "the tab named after sleep" });
  await pressChord(app.driver, "Ctrl+C");
  await waitFor(async () => (await tabTitle()) === atPrompt, { what: "the title back at the prompt" });

  await pressChord(app.driver, "Alt+Shift+=");
  await waitFor(async () => (await state()).tabs[0].sessions.length === 2, { what: "the split" });
  const edge = await js(
    "const p = document.querySelector('[data-testid=pane][data-focused=true]'); return getComputedStyle(p, '::after').borderTopStyle",
  );
  assert.equal(edge, "solid");
  // Korean, a check mark, an emoji and Hebrew, written as escapes so that only the output shows them.
  await typeInTerminal("clear; printf '\\uD55C\\uAD6D\\uC5B4 \\u2713 \\U0001F600 \\u05E9\\u05DC\\u05D5\\u05DD\\n'\n");
  await sleep(800);
  screenshot(display.display, path.join(shots, "firstminutes-split-unicode.png"));
  await pressChord(app.driver, "Ctrl+Shift+W");
  await waitFor(async () => (await state()).tabs[0].sessions.length === 1, { what: "the split to close" });
});

test("find starts at the newest match, with case, word and expression toggles", async () => {
  await typeInTerminal("clear; for i in 1 2 3; do echo needle-$i; done\n");
  await waitScreen(/needle-3\n.*[#$] ?$/s, "three needles");
  await pressChord(app.driver, "Ctrl+Shift+F");
  await waitFor(() => js("return !!document.querySelector('[data-testid=find-input]')"), { what: "the find bar" });
  await typeText(app.driver, "needle-");
  await waitFor(async () => (await js("return document.querySelector('[data-testid=find-counter]').textContent")) === "3/3", {
    what: "the newest match selected first",
  });
  await typeText(app.driver, "\n");
  await waitFor(async () => (await js("return document.querySelector('[data-testid=find-counter]').textContent")) === "2/3", {
    what: "Enter stepping to the older match",
  });
  await js("document.querySelector('[data-testid=find-regex]').click()");
  await js(
    "const i = document.querySelector('[data-testid=find-input]'); const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set; set.call(i, 'needle-[12]$'); i.dispatchEvent(new Event('input', { bubbles: true }));",
  );
  await waitFor(async () => (await js("return document.querySelector('[data-testid=find-counter]').textContent")) === "2/2", {
    what: "the regular expression to match two lines",
  });
  screenshot(display.display, path.join(shots, "firstminutes-find.png"));
  await pressChord(app.driver, "Escape");
});

test("a refused SSH connection says so, readably on a light theme", async () => {
  // A light theme, through the palette when the system's is dark.
  const lightInForce = () => js("return document.documentElement.dataset.theme === 'light'");
  if (!(await lightInForce())) {
    await paletteRows("switch to light");
    await typeText(app.driver, "\n");
    await waitFor(lightInForce, { what: "light mode" });
  }
  const port = await freePort(); // nothing listens there
  const saved = await app.invoke("vault_save", {
    connection: { id: "", name: "Closed port", host: "127.0.0.1", port, user: "nobody", auth: "automatic", identityFile: "", tags: [], extraArguments: "" },
  });
  assert.ok(saved.ok?.id, JSON.stringify(saved));
  await paletteRows("Connect: Closed");
  await typeText(app.driver, "\n");
  const tab = await waitFor(
    async () => {
      const s = await state();
      return s.tabs.length === 2 && s.tabs.find((t) => t.id === s.activeTab);
    },
    { what: "the connection's tab" },
  );
  await waitScreen(/127\.0\.0\.1 refused the connection to nobody@127\.0\.0\.1\. Press Enter to try again\./, "the refused message", tab.focused);
  assert.doesNotMatch(await app.screenText(tab.focused), /was lost/);
  await sleep(300);
  screenshot(display.display, path.join(shots, "firstminutes-ssh-refused-light.png"));
});
