// A new tab and a new window start their shell in the folder of the pane that has the focus, as
// its shell reports it (OSC 7); without a report they start in the home folder.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startDisplay, launchApp, waitFor, pressChord } from "./harness.mjs";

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

async function pwdIs(folder, what) {
  await app.waitScreen(/[#$] ?$/, { what: `the prompt in ${what}` });
  await app.typeInto("pwd\n");
  await app.waitScreen(new RegExp(`^${folder}$`, "m"), { what: `${what} in ${folder}` });
}

test("a new tab and a new window start in the focused pane's folder", async () => {
  await app.waitScreen(/[#$] ?$/, { what: "the first prompt" });
  await app.typeInto("cd /tmp && printf '\\033]7;file://localhost/tmp\\007'\n");
  await app.waitScreen(/007'\n[^\n]*[#$] ?$/, { what: "the prompt after the report" });

  await pressChord(app.driver, "Ctrl+Shift+T");
  await waitFor(async () => (await state()).tabs.length === 2, { what: "the second tab" });
  await pwdIs("/tmp", "the new tab");

  const main = await app.driver.getWindowHandle();
  const before = await app.driver.getAllWindowHandles();
  await pressChord(app.driver, "Ctrl+Shift+N");
  const handle = await waitFor(async () => (await app.driver.getAllWindowHandles()).find((h) => !before.includes(h)), {
    what: "the new window",
  });
  await app.driver.switchTo().window(handle);
  await waitFor(async () => (await state())?.tabs.length === 1, { what: "the new window's first tab" });
  await pwdIs("/tmp", "the new window");

  // A window opened without a folder starts at home.
  assert.deepEqual(await app.invoke("new_window"), { ok: null });
  const third = await waitFor(
    async () => (await app.driver.getAllWindowHandles()).find((h) => !before.includes(h) && h !== handle),
    { what: "the third window" },
  );
  await app.driver.switchTo().window(third);
  await waitFor(async () => (await state())?.tabs.length === 1, { what: "the third window's first tab" });
  await pwdIs(app.home, "the third window");
  await app.driver.switchTo().window(main);
});
