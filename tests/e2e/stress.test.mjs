// The terminal core under stress in the real window: a paste into a program that does not read
// leaves every other pane responsive, a refused paste is told, and closing a tab hangs the shell
// up gently enough for it to save its history.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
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
const prompt = /[#$] ?$/;

const waitScreen = (pattern, id, what) => app.waitScreen(pattern, { id, what });

const typeInto = (text, id) => app.typeInto(text, id);

const toasts = () =>
  app.driver.executeScript("return [...document.querySelectorAll('[data-testid=toast], .toast')].map((t) => t.textContent)");

test("a paste into a program that does not read never holds up the other pane", async () => {
  await waitFor(async () => (await state()).tabs.length === 1, { what: "the first tab" });
  await waitScreen(prompt, "s1", "the first prompt");
  // A program that has the terminal in raw mode and reads nothing (a stalled ssh, a busy editor):
  // in line mode the kernel would take the bytes and drop what overflows its line buffer.
  await typeInto("stty raw -echo; sleep 60; stty sane\n", "s1");
  await pressChord(app.driver, "Alt+Shift+=");
  await waitFor(async () => (await state()).tabs[0].sessions.length === 2, { what: "a split" });
  await waitScreen(prompt, "s2", "the second pane's prompt");
  const stuck = await app.ui("ptyId('s1')");

  // Three 1 MiB pastes to the sleeping program each answer at once (the host queues them), and
  // the next ones are refused once its input queue is full. Nothing waits for the program.
  const chunk = "x".repeat(1024 * 1024);
  const answers = [];
  for (let i = 0; i < 6; i++) answers.push(await app.invoke("pty_write", { id: stuck, data: chunk }));
  assert.ok(answers.slice(0, 3).every((a) => "ok" in a), JSON.stringify(answers.map(Object.keys)));
  const refused = answers.filter((a) => "err" in a);
  assert.ok(refused.length >= 1, "the input queue has a bound");
  assert.match(refused[0].err, /isn't reading its input/);

  // The other pane still echoes and runs commands, and resize and kill of the stuck one answer.
  await typeInto("echo still$((40+2))\n", "s2");
  await waitScreen(/still42\n.*[#$]$/s, "s2", "the other pane's output");
  assert.deepEqual(await app.invoke("pty_resize", { id: stuck, cols: 60, rows: 20 }), { ok: null });

  // A paste the terminal refuses is told to the user.
  await app.driver.executeScript(
    `const t = document.querySelector('[data-session=s1] textarea');
     const e = new Event('paste', { bubbles: true, cancelable: true });
     Object.defineProperty(e, 'clipboardData', { value: { getData: () => 'y'.repeat(5 * 1024 * 1024) } });
     t.dispatchEvent(e);`,
  );
  await waitFor(async () => (await toasts()).some((t) => /isn't reading its input|too large/.test(t)), {
    what: "the refused paste's notice",
  });

  assert.deepEqual(await app.invoke("pty_kill", { id: stuck }), { ok: null });
  await waitFor(async () => !(await app.ui("isRunning('s1')")), { what: "the stuck program to end" });
});

test("closing a tab hangs the shell up, so it saves its history", async () => {
  await pressChord(app.driver, "Ctrl+Shift+T");
  const s = await waitFor(async () => {
    const st = await state();
    return st.tabs.length === 2 && st;
  }, { what: "a second tab" });
  const id = s.tabs[1].sessions[0];
  await waitScreen(prompt, id, "the new tab's prompt");
  const marker = `history-marker-${Date.now()}`;
  await typeInto(`echo ${marker}\n`, id);
  await waitScreen(new RegExp(`${marker}\\n.*[#$]$`, "s"), id, "the marker's output");
  await pressChord(app.driver, "Ctrl+Shift+W");
  await waitFor(async () => (await state()).tabs.length === 1, { what: "the tab to close" });
  const history = path.join(app.home, ".bash_history");
  await waitFor(() => existsSync(history) && readFileSync(history, "utf8").includes(`echo ${marker}`), {
    what: "the closed shell's history on disk",
  });
});
