import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import http from "node:http";
import { startDisplay, launchApp, waitFor, visibleWindows, appBinary, makeTempDir } from "./harness.mjs";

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

test("the main window is shown and its page loads under the app's own scheme without CSP violations", async () => {
  await waitFor(() => visibleWindows(display.display, "Orvane").length >= 1, { what: "a visible window" });
  assert.equal(await app.driver.executeScript("return window.__ORVANE__.windowLabel"), "main");
  assert.match(await app.driver.getCurrentUrl(), /^orvane:\/\/app\//);
  assert.deepEqual(await app.driver.executeScript("return window.__ORVANE__.cspViolations()"), []);
});

test("bridge: unknown commands and unreadable arguments fail with the shell's texts", async () => {
  assert.deepEqual(await app.invoke("no_such_command", {}), { err: "command no_such_command not found" });
  const bad = await app.invoke("pty_resize", { id: 1, rows: 5 });
  assert.match(bad.err, /missing required key cols/);
  // A message that is not even an object is refused without harming the host.
  const raw = await app.driver.executeAsyncScript(
    `const done = arguments[0];
     window.webkit.messageHandlers.orvane.postMessage("{not json").then(done, (e) => done(String(e)));`,
  );
  assert.match(JSON.parse(raw).err, /invalid bridge message/);
});

// A page on loopback that would load if the window let it: only the refusal keeps the app page.
async function servePage() {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { "content-type": "text/html" });
    res.end("<!doctype html><title>elsewhere</title><p>elsewhere</p>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}/elsewhere.html`;
  return { url, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}

test("navigation away from the app page and window.open are refused", async () => {
  const page = await servePage();
  try {
    // The server answers: a plain fetch from this side reaches it.
    assert.equal((await fetch(page.url)).status, 200);
    page.requests.length = 0;
    await app.driver.executeScript("window.location.href = arguments[0]; window.open(arguments[0]);", page.url);
    await new Promise((r) => setTimeout(r, 500));
    assert.match(await app.driver.getCurrentUrl(), /^orvane:\/\/app\//);
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    assert.deepEqual(page.requests, []);
  } finally {
    await page.close();
  }
});

test("a second start opens window orvane-1 in the running process and exits 0", async () => {
  const second = spawnSync(appBinary, [], { env: app.env, timeout: 20000 });
  assert.equal(second.status, 0, String(second.stderr));
  const handles = await waitFor(
    async () => {
      const all = await app.driver.getAllWindowHandles();
      return all.length === 2 ? all : null;
    },
    { what: "a second window" },
  );
  const main = await app.driver.getWindowHandle();
  await app.driver.switchTo().window(handles.find((h) => h !== main));
  await waitFor(() => app.driver.executeScript("return !!window.__ORVANE__"), { what: "the second page" });
  assert.equal(await app.driver.executeScript("return window.__ORVANE__.windowLabel"), "orvane-1");
  await app.driver.switchTo().window(main);
});

test("without a display the program stops with the build error", async () => {
  const env = { ...app.env, XDG_RUNTIME_DIR: makeTempDir("orvane-e2e-nodisplay-") };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.WEBKIT_INSPECTOR_SERVER;
  const run = spawnSync(appBinary, [], { env, timeout: 20000, encoding: "utf8" });
  assert.equal(run.status, 1);
  assert.match(run.stderr, /^error while building Orvane: /m);
});

test("the password-helper entry never opens a window: no secret means exit 1 and no output", async () => {
  const env = { ...app.env, ORVANE_ASKPASS_ID: "4D1E0C6A-0000-4000-8000-000000000000", DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent" };
  const before = visibleWindows(display.display).length;
  const run = spawnSync(appBinary, ["user@host's password: "], { env, timeout: 30000, encoding: "utf8" });
  assert.equal(run.status, 1);
  assert.equal(run.stdout, "");
  assert.equal(visibleWindows(display.display).length, before);
});
