// Terminal output on its way to the page: the web process carries the app's page extension, which
// takes every channel message over a socket of the page's own. A flood larger than the socket's
// buffer arrives whole and in order, bytes that are not UTF-8 still arrive, and a reload of the
// page gets a socket of its own.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { startDisplay, launchApp, waitFor } from "./harness.mjs";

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

const prompt = /[#$] ?$/;

// The app's web processes that have the page extension loaded.
function processesWithExtension() {
  const children = spawnSync("pgrep", ["-P", String(app.appPid())], { encoding: "utf8" }).stdout.split("\n");
  return children.filter(Boolean).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/maps`, "utf8").includes("/orvane-page.so");
    } catch {
      return false;
    }
  });
}

test("a flood reaches the page through the extension whole and in order, and so does output after a reload", async () => {
  await waitFor(async () => (await app.ui("state()")).tabs.length === 1, { what: "the first tab" });
  await app.waitScreen(prompt, { id: "s1", what: "the first prompt" });
  assert.equal(processesWithExtension().length, 1, "one web process with the page extension");

  // About 830 KB: several times what the socket holds, so the host writes frames in parts.
  await app.typeInto("seq -f 'line %06g' 1 60000\n", "s1");
  await app.waitScreen(/^line 060000\n.*[#$] ?$/ms, { id: "s1", what: "the last line of the flood" });
  const lines = (await app.driver.executeScript("return window.__ORVANE_UI__.screenText('s1', 4000)"))
    .split("\n")
    .filter((line) => /^line \d{6}$/.test(line))
    .map((line) => Number(line.slice(5)));
  assert.ok(lines.length > 3000, `only ${lines.length} lines of the flood in the buffer`);
  lines.forEach((n, i) => assert.equal(n, 60000 - lines.length + 1 + i, `line ${i} of the buffer's last lines`));

  // Bytes that are not UTF-8 travel as bytes.
  await app.typeInto("printf 'raw \\377\\376 end\\n'\n", "s1");
  await app.waitScreen(/^raw .*end\n.*[#$] ?$/ms, { id: "s1", what: "the line with bytes that are not UTF-8" });

  // A new document gets a socket of its own; the old one's channels end with it.
  await app.driver.navigate().refresh();
  await waitFor(() => app.driver.executeScript("return document.readyState === 'complete' && !!window.__ORVANE_UI__"), {
    what: "the reloaded page",
  });
  await waitFor(async () => (await app.ui("sessions()")).length >= 1, { what: "a session in the reloaded page" });
  const id = await app.ui("focused()");
  await app.waitScreen(prompt, { id, what: "a prompt in the reloaded page" });
  await app.typeInto("echo again$((6*7))\n", id);
  await app.waitScreen(/again42\n.*[#$] ?$/s, { id, what: "output in the reloaded page" });
});
