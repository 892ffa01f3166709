// Where one key's time goes inside the window, which the black-box key-to-screen harness cannot
// see. Keys are typed at the shell prompt of the first pane, one at a time, and each is followed
// through the page:
//   key      the keydown event reaches the page
//   write    pty_write leaves the page (the emulator has turned the key into input)
//   written  the host has answered pty_write (the bytes are in the pseudo terminal)
//   echo     the shell's echo reaches the page's channel delivery
//   dom      the terminal's rows change (the emulator has parsed and rendered the echo)
//   frame    the first task after that change: the rendering update it was made in, paint
//            included, is over (the emulator renders from an animation frame)
// Prints the median and p95 of each step in ms. The page clock ticks in whole milliseconds under
// automation, so single steps read 0 or 1; the sums are what count.
// Usage (a Release build with -DORVANE_AUTOMATION=ON): ORVANE_BIN=... node bench/window/key_trace.mjs [keys=40]
import os from "node:os";
import { startDisplay, launchApp, typeText, sleep } from "../../tests/e2e/harness.mjs";
import { waitForFirstPrompt } from "./first_prompt.mjs";

const keys = Number(process.argv[2] ?? 40);
const display = await startDisplay();
const app = await launchApp({ display: display.display });
try {
  const { driver } = app;
  await waitForFirstPrompt(driver);
  const renderer = await driver.executeScript(
    "return document.querySelector('.terminal-host .xterm-rows') ? 'dom' : 'webgl';",
  );
  await driver.executeScript(
    `const H = window.__ORVANE__;
     const trace = (window.__keyTrace = { keys: [], current: null });
     const now = () => performance.now();
     addEventListener("keydown", () => { trace.current = { key: now() }; trace.keys.push(trace.current); }, true);
     const handlers = window.webkit.messageHandlers.orvane;
     const post = handlers.postMessage.bind(handlers);
     try {
       handlers.postMessage = (message) => {
         const c = trace.current;
         const reply = post(message);
         if (c && c.write === undefined && message.includes('"pty_write"')) {
           c.write = now();
           reply.then(() => { c.written = now(); }, () => {});
         }
         return reply;
       };
     } catch {}
     H.traceDeliveries(() => { const c = trace.current; if (c && c.echo === undefined) c.echo = now(); });
     const rows = document.querySelector(".terminal-host .xterm-rows");
     const seen = () => {
       const c = trace.current;
       if (!c || c.echo === undefined || c.dom !== undefined) return;
       c.dom = now();
       setTimeout(() => { c.frame = now(); });
     };
     if (rows) new MutationObserver(seen).observe(rows, { subtree: true, childList: true, characterData: true, attributes: true });`,
  );
  const letters = "abcdefghijklmnopqrstuvwxyz";
  for (let i = 0; i < keys; i++) {
    await typeText(driver, letters[i % letters.length]);
    await sleep(120 + Math.random() * 120);
    if (i % 20 === 19) {
      await typeText(driver, "\u0015"); // Ctrl+U: clear the line
      await sleep(200);
    }
  }
  await sleep(300);
  const records = await driver.executeScript("return window.__keyTrace.keys.filter((k) => k.frame !== undefined && k.written !== undefined);");
  const steps = [
    ["key → write", "key", "write"],
    ["write → written", "write", "written"],
    ["written → echo", "written", "echo"],
    ["echo → dom", "echo", "dom"],
    ["dom → frame", "dom", "frame"],
    ["key → frame", "key", "frame"],
  ];
  const pick = (values, q) => values[Math.min(values.length - 1, Math.floor(q * values.length))];
  console.log(`renderer ${renderer}; ${records.length} of ${keys} keys traced; load ${os.loadavg().map((v) => v.toFixed(2)).join(" ")}`);
  for (const [name, from, to] of steps) {
    const values = records.map((r) => r[to] - r[from]).sort((a, b) => a - b);
    if (values.length === 0) continue;
    const mean = values.reduce((a, b) => a + b, 0) / values.length;
    console.log(
      `${name.padEnd(16)} median ${pick(values, 0.5).toFixed(1).padStart(6)}  p95 ${pick(values, 0.95).toFixed(1).padStart(6)}  mean ${mean.toFixed(2).padStart(6)} ms`,
    );
  }
} finally {
  await app.quit();
  display.stop();
}
