import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import http from "node:http";
import {
  startDisplay,
  launchApp,
  waitFor,
  visibleWindows,
  windowsTitled,
  pressKeyInWindow,
  appBinary,
  makeTempDir,
} from "./harness.mjs";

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

// The sizes of the icons in an X window's _NET_WM_ICON (width, height, then the pixels, per icon).
function windowIconSizes(windowId) {
  const r = spawnSync("xprop", ["-id", windowId, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"], {
    env: { ...process.env, DISPLAY: display.display },
    encoding: "utf8",
  });
  const values = (r.stdout.split("=")[1] ?? "").split(",").map((v) => Number(v.trim()));
  const sizes = [];
  for (let i = 0; i + 1 < values.length && values[i] > 0 && values[i + 1] > 0; i += 2 + values[i] * values[i + 1]) {
    sizes.push(`${values[i]}x${values[i + 1]}`);
  }
  return sizes;
}

const programIconSizes = ["16x16", "32x32", "48x48", "64x64", "128x128"];

test("every window of the program carries its icon in _NET_WM_ICON", async () => {
  const pid = app.appPid();
  assert.ok(pid, "the app's process");
  const pages = (await app.driver.getAllWindowHandles()).length;
  const windows = await waitFor(
    () => {
      const r = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid), "--name", "."], {
        env: { ...process.env, DISPLAY: display.display },
        encoding: "utf8",
      });
      const ids = r.stdout.split("\n").filter(Boolean);
      return ids.length >= pages ? ids : null;
    },
    { what: "a visible X window for each of the app's windows" },
  );
  for (const id of windows) assert.deepEqual(windowIconSizes(id), programIconSizes, `window ${id}`);
});

// A private session bus for the helper, as a desktop session has one; its own output is not the
// helper's and is left out.
async function startSessionBus() {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
  const address = await new Promise((resolve, reject) => {
    let text = "";
    bus.stdout.on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.split("\n")[0].trim());
    });
    bus.once("exit", () => reject(new Error("dbus-daemon stopped before giving its address")));
  });
  const owned = (name) =>
    /boolean true/.test(
      spawnSync(
        "dbus-send",
        [`--bus=${address}`, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", `string:${name}`],
        { encoding: "utf8", timeout: 5000 },
      ).stdout ?? "",
    );
  return { address, owned, stop: () => bus.kill("SIGTERM") };
}

// Runs the program as the OpenSSH client runs its SSH_ASKPASS program: the prompt as its one
// argument, the launch's variables in its environment, in a session of its own (so no terminal
// to ask), with standard output and error read apart. `meanwhile` runs while it does.
function runHelper(prompt, { withDisplay, bus }, meanwhile = async () => {}) {
  const env = { ...app.env, ORVANE_ASKPASS_ID: "4D1E0C6A-0000-4000-8000-000000000000", DBUS_SESSION_BUS_ADDRESS: bus.address };
  if (!withDisplay) {
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
  }
  const child = spawn(appBinary, [prompt], { env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (d) => (stdout += d));
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.once("close", (status) => resolve(status)));
  const timer = setTimeout(() => child.kill("SIGKILL"), 30000);
  return meanwhile()
    .then(() => exited)
    .then((status) => ({ status, stdout, stderr }))
    .finally(() => clearTimeout(timer));
}

const hostKeyQuestion = "The authenticity of host 'build (10.0.0.5)' can't be established.\nAre you sure you want to continue connecting (yes/no/[fingerprint])? ";

for (const withDisplay of [true, false]) {
  const where = withDisplay ? "with a display" : "without a display";
  test(`the password helper writes only its answer, nothing on standard error (${where})`, async () => {
    const bus = await startSessionBus();
    // An accessibility bus the display names but nobody serves, as a session that ended leaves it:
    // GTK's accessibility bridge would warn that it cannot connect.
    const rootProperty = (...args) => spawnSync("xprop", ["-root", ...args], { env: { ...process.env, DISPLAY: display.display } });
    if (withDisplay) rootProperty("-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", `unix:path=${makeTempDir("orvane-e2e-a11y-")}/bus`);
    try {
      const asked = await runHelper(hostKeyQuestion, { withDisplay, bus }, async () => {
        if (!withDisplay) return;
        // The question box carries the program's icon too; Escape answers it with no.
        const [box] = await waitFor(() => {
          const found = windowsTitled(display.display, "Orvane — SSH");
          return found.length > 0 ? found : null;
        }, { what: "the host key question" });
        assert.deepEqual(windowIconSizes(box), programIconSizes);
        pressKeyInWindow(display.display, box, "Escape");
      });
      assert.deepEqual(asked, { status: 0, stdout: "no\n", stderr: "" });

      const password = await runHelper("user@host's password: ", { withDisplay, bus });
      assert.deepEqual(password, { status: 1, stdout: "", stderr: "" });
      // Nothing started the accessibility bus on the helper's behalf either.
      assert.equal(bus.owned("org.a11y.Bus"), false);
    } finally {
      if (withDisplay) rootProperty("-remove", "AT_SPI_BUS");
      bus.stop();
    }
  });
}
