// Output that scrolls the terminal in the real window: the scroll bar ends where the text ends, and
// a selection is drawn, follows its text as new lines push it up, and goes away when copied. The
// output reaches the page through the app's page extension, over a socket of the page's own: a
// flood larger than the socket's buffer arrives whole and in order, bytes that are not UTF-8 still
// arrive, and a reload of the page gets a socket of its own. A closed terminal is collected soon
// after, not at the engine's leisure. A second window's page shares the first one's web process and
// has a socket of its own there; when that process dies, every window loads its page again in a new
// one, and the old pages' shells end.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { openSync, writeSync, closeSync, readFileSync, existsSync } from "node:fs";
import path from "node:path";
import { startDisplay, launchApp, waitFor, makeTempDir, pressChord, openSecondWindow, appBinary } from "./harness.mjs";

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

// The pane's scroll bar and drawn selection, in pixels relative to the pane's screen.
const geometry = () =>
  app.driver.executeScript(`
    const pane = document.querySelector('[data-testid=terminal][data-session="s1"]');
    const screen = pane.querySelector('.xterm-screen').getBoundingClientRect();
    const track = pane.querySelector('.xterm-scrollable-element .scrollbar.vertical');
    const slider = track && track.querySelector('.slider');
    const box = (el) => { const r = el.getBoundingClientRect(); return { top: r.top - screen.top, bottom: r.bottom - screen.top, height: r.height }; };
    return {
      track: track ? box(track) : null,
      slider: slider ? box(slider) : null,
      selection: [...pane.querySelectorAll('.xterm-selection > div')].map(box).filter((b) => b.height > 0),
      screen: { width: screen.width, height: screen.height },
    };`);

test("a flood of lines ends with the scroll bar at the bottom, and a selection follows its text until cleared", async () => {
  await waitFor(async () => (await app.ui("state()")).tabs.length === 1, { what: "the first tab" });
  await app.waitScreen(prompt, { id: "s1", what: "the first prompt" });

  await app.typeInto("seq 1 30000\n", "s1");
  await app.waitScreen(/^30000\n.*[#$] ?$/ms, { id: "s1", what: "the last line of the flood" });
  let g = null;
  await waitFor(async () => {
    g = await geometry();
    return g.slider && g.track.height > 0 && Math.abs(g.slider.bottom - g.track.bottom) <= 2;
  }, { what: "the scroll bar's slider at the bottom of its track" }).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(g)}`);
  });
  // Thousands of lines of scrollback: the slider is a small part of the track.
  assert.ok(g.slider.height < g.track.height / 10, JSON.stringify(g));

  // A program that prints when the test says so: the selection is made while nothing moves.
  const fifo = path.join(makeTempDir("orvane-scroll-"), "lines");
  assert.equal(spawnSync("mkfifo", [fifo]).status, 0);
  await app.typeInto(`clear; echo ready; cat ${fifo}\n`, "s1");
  await app.waitScreen(/^ready$/, { id: "s1", what: "the cleared screen" });
  const writer = openSync(fifo, "w");
  try {
    writeSync(writer, "first selectable line\nsecond selectable line\n");
    await app.waitScreen(/second selectable line$/, { id: "s1", what: "the two lines" });

    // Drag over the two lines (rows 1 and 2 below the command).
    const screen = await app.driver.executeScript(
      "return document.querySelector('[data-testid=terminal][data-session=\"s1\"] .xterm-screen')",
    );
    const { width, height } = (await geometry()).screen;
    const rows = await app.driver.executeScript(
      "return document.querySelectorAll('[data-testid=terminal][data-session=\"s1\"] .xterm-rows > div').length",
    );
    const rowHeight = height / rows;
    const at = (col, row) => ({ origin: screen, x: Math.round(-width / 2 + 4 + col * 8), y: Math.round(-height / 2 + (row + 0.5) * rowHeight) });
    await app.driver.actions().move(at(0, 1)).press().move(at(10, 2)).release().perform();
    let before = null;
    await waitFor(async () => (before = (await geometry()).selection).length > 0, { what: "the selection drawn" });

    // Enough new lines to scroll the screen by one row: the selected text moves up a row, and the
    // drawn selection with it. (Row 0 holds "ready", rows 1 and 2 the selection, and the cursor
    // waits on row 3.)
    const more = Array.from({ length: rows - 3 }, (_, i) => `pushed ${i + 1}`);
    writeSync(writer, more.join("\n") + "\n");
    await app.waitScreen(new RegExp(`pushed ${more.length}$`), { id: "s1", what: "the lines that scroll the screen" });
    let after_ = null;
    await waitFor(async () => {
      after_ = (await geometry()).selection;
      return after_.length > 0 && Math.abs(after_[0].top - (before[0].top - rowHeight)) <= 1;
    }, { what: "the selection moved up a row with its text" }).catch((error) => {
      throw new Error(`${error.message}: before ${JSON.stringify(before)}, after ${JSON.stringify(after_)}`);
    });
  } finally {
    closeSync(writer);
  }

  // Ctrl+C copies the selection and clears it, and nothing selected stays drawn.
  await app.waitScreen(prompt, { id: "s1", what: "the prompt after cat" });
  assert.ok((await geometry()).selection.length > 0, "the selection outlived the command");
  await pressChord(app.driver, "Ctrl+C");
  await waitFor(async () => (await geometry()).selection.length === 0, { what: "the selection cleared" });
});

// The app's web processes, and those of them that have the page extension loaded.
function webProcesses() {
  const children = spawnSync("pgrep", ["-P", String(app.appPid())], { encoding: "utf8" }).stdout.split("\n");
  return children.filter(Boolean).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
}

function processesWithExtension() {
  return webProcesses().filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/maps`, "utf8").includes("/orvane-page.so");
    } catch {
      return false;
    }
  });
}

test("a flood reaches the page through the extension whole and in order, and so does output after a reload", async () => {
  await app.waitScreen(prompt, { id: "s1", what: "a prompt" });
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

test("once a closed tab's collection or the engine's memory release has run, nothing of its terminal is left, though the engine had moved it to its old space, and the page runs on", async () => {
  const first = await app.ui("focused()");
  await app.waitScreen(prompt, { id: first, what: "a prompt" });
  const before = (await app.ui("state()")).tabs.length;
  // The first round's request is a plain collection. The page then holds 64 MiB more, four times the
  // growth that makes the web process's next collection the engine's release of its compiled code
  // and caches, which must leave the page whole.
  for (const round of ["collection", "release"]) {
    if (round === "release") await app.driver.executeScript("window.__held = new Uint8Array(64 << 20).fill(1)");
    await pressChord(app.driver, "Ctrl+Shift+T");
    await waitFor(async () => (await app.ui("state()")).tabs.length === before + 1, { what: "a new tab" });
    const id = await app.ui("focused()");
    await app.waitScreen(prompt, { id, what: "the new tab's prompt" });
    // A weak reference to the terminal's element, which only the terminal's own objects keep once
    // the tab is closed. Some 40 MB of short-lived objects, more than the engine's young space, make
    // it run a collection while the tab is open, which moves the tab's objects to the old space:
    // from there only a full collection frees them.
    await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__closedTerminal = new WeakRef(document.querySelector('[data-testid=terminal][data-session="${id}"]'));
      let left = 40;
      const churn = () => {
        for (let i = 0; i < 40; i++) window.__churn = Array.from({ length: 1000 }, () => ({ i }));
        window.__churn = null;
        if (--left === 0) done();
        else setTimeout(churn, 0);
      };
      churn();`);
    await pressChord(app.driver, "Ctrl+Shift+W");
    await waitFor(async () => (await app.ui("state()")).tabs.length === before, { what: "the tab closed" });
    // Closing the tab asked for a collection; this request is answered when that one has run.
    const collected = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__ORVANE__.shell("memory.release").then(done, (error) => done(String(error)));`);
    assert.equal(collected, true, `the web process ran its ${round}`);
    assert.equal(await app.driver.executeScript("return window.__closedTerminal.deref() === undefined"), true,
      `after the ${round}, the closed terminal's element is gone`);
  }
  await app.driver.executeScript("window.__held = null");
  await app.typeInto("echo kept$((6*7))\n", first);
  await app.waitScreen(/kept42\n.*[#$] ?$/s, { id: first, what: "output after the release" });
});

test("a second window's page runs in the first window's web process, with output over a socket of its own", async () => {
  const first = await app.driver.getWindowHandle();
  const firstId = await app.ui("focused()");
  const second = await openSecondWindow(app);
  assert.equal(webProcesses().length, 1, "one web process for both windows");
  assert.equal(processesWithExtension().length, 1, "the shared web process has the page extension");
  try {
    await app.driver.switchTo().window(second);
    const id = await app.ui("focused()");
    await app.waitScreen(prompt, { id, what: "the second window's prompt" });
    await app.typeInto("seq -f 'two %05g' 1 20000\n", id);
    await app.waitScreen(/^two 20000\n.*[#$] ?$/ms, { id, what: "the second window's flood" });
    await app.driver.close();
  } finally {
    await app.driver.switchTo().window(first);
  }
  // The first window's page lives on in the process after the second window has gone.
  await waitFor(async () => (await app.driver.getAllWindowHandles()).length === 1, { what: "the second window closed" });
  await app.typeInto("echo still$((6*7))\n", firstId);
  await app.waitScreen(/still42\n.*[#$] ?$/s, { id: firstId, what: "output in the first window" });
  assert.equal(webProcesses().length, 1, "the web process stayed");
});

// The app started as a user starts it: a crashed web process ends the automation session, so this
// one is driven with X keys instead.
test("when the shared web process dies, both windows load their page again in a new one and the old shells end", async () => {
  const env = {
    ...process.env,
    HOME: makeTempDir("orvane-e2e-home-"),
    SHELL: "/bin/bash",
    DISPLAY: display.display,
    ORVANE_DATA_DIR: makeTempDir("orvane-e2e-data-"),
    XDG_RUNTIME_DIR: makeTempDir("orvane-e2e-run-"),
    ASAN_OPTIONS: "detect_leaks=0",
  };
  const x = { ...process.env, DISPLAY: display.display };
  const own = spawn(appBinary, [], { env, stdio: "ignore" });
  const children = (name) =>
    spawnSync("pgrep", ["-P", String(own.pid), "-x", name], { encoding: "utf8" }).stdout.split("\n").filter(Boolean);
  const web = () => children("WebKitWebProces");
  const windows = () =>
    spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(own.pid)], { env: x, encoding: "utf8" })
      .stdout.split("\n")
      .filter(Boolean);
  try {
    await waitFor(() => windows().length === 1, { what: "the first window" });
    assert.equal(spawnSync(appBinary, [], { env, timeout: 20000 }).status, 0, "the second start");
    await waitFor(() => windows().length === 2 && children("bash").length === 2, { what: "two windows with a shell each" });
    assert.equal(web().length, 1, "one web process for both windows");
    const [dead] = web();
    const before = children("bash");
    process.kill(Number(dead), "SIGKILL");
    await waitFor(() => web().length === 1 && web()[0] !== dead, { what: "a new web process" });
    await waitFor(() => children("bash").filter((pid) => !before.includes(pid)).length === 2, { what: "a new shell per window" });
    assert.equal(children("bash").length, 2, "the dead pages' shells ended");
    const out = makeTempDir("orvane-e2e-typed-");
    for (const [n, win] of windows().entries()) {
      spawnSync("xdotool", ["windowfocus", "--sync", win], { env: x });
      spawnSync("xdotool", ["type", "--delay", "20", `echo typed > ${out}/${n}\n`], { env: x });
      await waitFor(() => existsSync(path.join(out, String(n))), { what: `the command typed into window ${n + 1}` });
    }
  } finally {
    own.kill();
  }
});
