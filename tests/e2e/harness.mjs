// Starts the real executable under a virtual X server and drives its own web view through
// WebKitWebDriver. Every end-to-end test builds on this.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, chmodSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Builder, Key } from "selenium-webdriver";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const appBinary = process.env.ORVANE_BIN ?? path.join(repo, "build/test/bin/orvane");

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(predicate, { timeout = 20000, interval = 100, what = "condition" } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await predicate();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ""}`);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("connect", () => (socket.destroy(), resolve(true)));
    socket.on("error", () => resolve(false));
  });
}

/**
 * A private X server for one test file, with a compositor so translucent windows show in
 * screenshots (unless `compositor` is false) and, with `windowManager`, openbox managing the
 * windows (it resolves once openbox has taken the screen).
 */
export async function startDisplay({ compositor = true, windowManager = false } = {}) {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  const env = { ...process.env, DISPLAY: display };
  const helpers = [];
  if (windowManager) helpers.push(spawn("openbox", ["--sm-disable"], { stdio: "ignore", env }));
  if (compositor) helpers.push(spawn("xcompmgr", [], { stdio: "ignore", env }));
  for (const helper of helpers) helper.on("error", () => {});
  if (windowManager) {
    const managed = () => spawnSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env, encoding: "utf8" }).stdout.includes("window id");
    await waitFor(managed, { what: "the window manager" });
  }
  return {
    display,
    stop() {
      for (const helper of helpers) helper.kill();
      xvfb.kill();
    },
  };
}

export function makeTempDir(prefix) {
  const dir = mkdtempSync(path.join(os.tmpdir(), prefix));
  chmodSync(dir, 0o700);
  return dir;
}

// The visible top-level windows titled like ours, as X window ids.
export function visibleWindows(display, name = "") {
  const r = spawnSync("xdotool", ["search", "--onlyvisible", "--name", name || "."], {
    env: { ...process.env, DISPLAY: display },
    encoding: "utf8",
  });
  return r.stdout.split("\n").filter(Boolean);
}

export function screenshot(display, file) {
  spawnSync("import", ["-window", "root", file], { env: { ...process.env, DISPLAY: display } });
  return file;
}

/**
 * Starts the app through WebKitWebDriver. Options: env (extra variables for the app),
 * dataDir / runtimeDir / home (fresh temporary folders by default; HOME is clean so shells skip
 * this machine's start-up files), display (from startDisplay()), binary (the program to start;
 * the test build's by default).
 * Returns { driver, env, dataDir, runtimeDir, home, invoke, shell, screenText, waitScreen, typeInto, quit }.
 */
export async function launchApp({ display, env = {}, dataDir, runtimeDir, home, binary = appBinary } = {}) {
  dataDir ??= makeTempDir("orvane-e2e-data-");
  runtimeDir ??= makeTempDir("orvane-e2e-run-");
  // A clean home: the shells start without this machine's own start-up files.
  home ??= makeTempDir("orvane-e2e-home-");
  const appEnv = {
    ...process.env,
    HOME: home,
    SHELL: "/bin/bash",
    DISPLAY: display,
    ORVANE_DATA_DIR: dataDir,
    XDG_RUNTIME_DIR: runtimeDir,
    ASAN_OPTIONS: "detect_leaks=0",
    ...env,
  };
  const port = await freePort();
  // ORVANE_E2E_VERBOSE=1 shows the app's own output.
  const stdio = process.env.ORVANE_E2E_VERBOSE ? ["ignore", "inherit", "inherit"] : "ignore";
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env: appEnv, stdio });
  await waitFor(() => portOpen(port), { timeout: 10000, what: "WebKitWebDriver" });
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({ browserName: "Orvane", "webkitgtk:browserOptions": { binary, args: [] } })
    .build();
  await waitFor(() => driver.executeScript("return document.readyState === 'complete' && !!window.__ORVANE__"), {
    what: "the UI page",
  });

  const app = {
    driver,
    env: appEnv,
    dataDir,
    runtimeDir,
    home,
    display,
    // The app's own process (started by the WebDriver service).
    appPid: () => {
      const r = spawnSync("pgrep", ["-P", String(driverProcess.pid), "-x", "orvane"], { encoding: "utf8" });
      return Number(r.stdout.trim().split("\n")[0]) || null;
    },
    // Evaluates an expression on the window inspector of the current window.
    ui: (expression) => driver.executeScript(`return window.__ORVANE_UI__.${expression}`),
    // Calls a bridge command from page script: resolves {ok: result} or {err: text}.
    invoke: (command, args = {}) =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__ORVANE__.invoke(arguments[0], arguments[1]).then((ok) => done({ ok }), (err) => done({ err }));`,
        command,
        args,
      ),
    // The text of a session's screen (the focused one by default): the terminals draw on a canvas.
    screenText: (id) => driver.executeScript("return window.__ORVANE_UI__.screenText(arguments[0])", id ?? null),
    // Waits until a session's screen, trailing blanks dropped, matches; the error shows the screen.
    async waitScreen(pattern, { id, what = String(pattern), timeout = 30000 } = {}) {
      let last = "";
      try {
        return await waitFor(async () => pattern.test((last = ((await app.screenText(id)) ?? "").trimEnd())), {
          timeout,
          what,
        });
      } catch (error) {
        throw new Error(`${error.message}; the screen reads ${JSON.stringify(last)}`);
      }
    },
    // Types once the keyboard focus is inside that session's pane (the focused one by default).
    async typeInto(text, id) {
      await waitFor(
        () =>
          driver.executeScript(
            `const want = arguments[0] ?? window.__ORVANE_UI__.focused();
             return document.activeElement?.closest('[data-testid=pane]')?.dataset.session === want;`,
            id ?? null,
          ),
        { what: `keyboard focus in ${id ?? "the focused pane"}` },
      );
      await typeText(driver, text);
    },
    shell: (op, args = {}) =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__ORVANE__.shell(arguments[0], arguments[1]).then((ok) => done({ ok }), (err) => done({ err }));`,
        op,
        args,
      ),
    async quit({ keepData = false } = {}) {
      try {
        await driver.quit();
      } catch {}
      driverProcess.kill();
      if (!keepData) {
        rmSync(dataDir, { recursive: true, force: true });
        rmSync(runtimeDir, { recursive: true, force: true });
        rmSync(home, { recursive: true, force: true });
      }
    },
  };
  return app;
}

const MODIFIERS = { Ctrl: Key.CONTROL, Shift: Key.SHIFT, Alt: Key.ALT };
const NAMED = { Left: Key.ARROW_LEFT, Right: Key.ARROW_RIGHT, Up: Key.ARROW_UP, Down: Key.ARROW_DOWN, Tab: Key.TAB, Enter: Key.ENTER, Escape: Key.ESCAPE, F11: Key.F11, PageUp: Key.PAGE_UP, PageDown: Key.PAGE_DOWN };

/** Presses a chord written like "Ctrl+Shift+T" or "Alt+Shift+=" and releases every key again. */
export async function pressChord(driver, keys) {
  const parts = keys.split("+").filter(Boolean);
  const name = keys.endsWith("+") ? "+" : parts.pop();
  const mods = parts.map((m) => MODIFIERS[m]);
  let actions = driver.actions();
  for (const m of mods) actions = actions.keyDown(m);
  const key = NAMED[name] ?? (name.length === 1 ? name.toLowerCase() : name);
  actions = actions.keyDown(key).keyUp(key);
  for (const m of mods.reverse()) actions = actions.keyUp(m);
  await actions.perform();
}

/** Types text into whatever has the keyboard focus; "\n" presses Enter. */
export async function typeText(driver, text) {
  await driver.actions().sendKeys(text.replaceAll("\n", Key.ENTER)).perform();
}

/** The visible windows whose title is exactly `title` (the native dialogs' titles). */
export function windowsTitled(display, title) {
  const r = spawnSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], {
    env: { ...process.env, DISPLAY: display },
    encoding: "utf8",
  });
  return r.stdout.split("\n").filter(Boolean);
}

/** Focuses an X window and presses a key in it, as a user answering a native dialog would. */
export function pressKeyInWindow(display, windowId, key) {
  const env = { ...process.env, DISPLAY: display };
  spawnSync("xdotool", ["windowactivate", "--sync", windowId], { env });
  spawnSync("xdotool", ["windowfocus", "--sync", windowId], { env });
  return spawnSync("xdotool", ["key", "--clearmodifiers", key], { env, encoding: "utf8" });
}

/** Clicks at a point given as fractions of an X window's width and height (native dialog buttons). */
export function clickInWindow(display, windowId, fx, fy) {
  const env = { ...process.env, DISPLAY: display };
  const geometry = spawnSync("xdotool", ["getwindowgeometry", "--shell", windowId], { env, encoding: "utf8" }).stdout;
  const value = (name) => Number(new RegExp(`^${name}=(\\d+)`, "m").exec(geometry)?.[1] ?? NaN);
  const x = Math.round(value("X") + value("WIDTH") * fx);
  const y = Math.round(value("Y") + value("HEIGHT") * fy);
  spawnSync("xdotool", ["mousemove", "--sync", String(x), String(y)], { env });
  return spawnSync("xdotool", ["click", "1"], { env, encoding: "utf8" });
}

/** Asks the host for another window and returns its WebDriver handle once its first tab is there. */
export async function openSecondWindow(app) {
  const before = await app.driver.getAllWindowHandles();
  const back = await app.driver.getWindowHandle();
  const opened = await app.invoke("new_window");
  if (opened.err) throw new Error(`new_window: ${opened.err}`);
  const handle = await waitFor(async () => (await app.driver.getAllWindowHandles()).find((h) => !before.includes(h)), {
    what: "the new window",
  });
  await app.driver.switchTo().window(handle);
  await waitFor(() => app.driver.executeScript("return window.__ORVANE_UI__?.state().tabs.length === 1"), {
    what: "the new window's first tab",
  });
  await app.driver.switchTo().window(back);
  return handle;
}
