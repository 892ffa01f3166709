// End-to-end output throughput in the real window: a child printing a large amount of terminal
// text into a visible pane, from the command's start to the exit message on screen, against an
// emulator of the same version and options fed the same bytes directly inside the same web view,
// until its last write callback. Runs alternate (pane, direct, pane, direct, ...).
//
// The direct emulator: the UI bundle keeps xterm.js private, so the page is given the UMD build of
// the very same package versions the bundle was built from (ui/node_modules), with the panes'
// options, add-ons and renderer, in an element of the pane's size laid over it. The bytes are
// made in the page by the same generator that wrote the file, with "\r\n" line ends: exactly what
// the pseudo terminal turns the file's "\n" lines into. They are written in 512 KiB pieces (the
// host's largest batch) with at most 4 MiB unacknowledged (the host's window), as the pane gets them.
//
// The host's share depends heavily on optimisation: measure an optimised automation build
// (-DCMAKE_BUILD_TYPE=Release -DORVANE_AUTOMATION=ON); a Debug build spends most of its time
// encoding. Usage: node bench/window/terminal_throughput.mjs [MiB=64] [runs=3]
// ORVANE_BIN picks the executable.
import { readFileSync, writeFileSync, rmSync } from "node:fs";
import os from "node:os";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startDisplay, launchApp, waitFor, typeText, makeTempDir } from "../../tests/e2e/harness.mjs";
import { makeTerminalText } from "./terminal_text.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const xtermLib = (name, file) => readFileSync(path.join(here, "../../ui/node_modules/@xterm", name, "lib", file), "utf8");

const mib = Number(process.argv[2] ?? 64);
const runs = Number(process.argv[3] ?? 3);
const size = mib * 1024 * 1024;

const work = makeTempDir("orvane-bench-");
const file = path.join(work, "text.txt");
const fileBytes = makeTerminalText(size, "\n");
writeFileSync(file, fileBytes);
let lines = 0;
for (const b of fileBytes) if (b === 10) lines++;
const streamBytes = fileBytes.length + lines;

const load = () => os.loadavg().map((v) => v.toFixed(2)).join(" ");
console.log(`load average before: ${load()} (${os.cpus().length} cores)`);
console.log(`stream: ${(streamBytes / 1048576).toFixed(1)} MiB, ${lines} lines`);

const display = await startDisplay();
const app = await launchApp({ display: display.display });
const { driver } = app;
await driver.manage().setTimeouts({ script: 900000 });

// CPU seconds used so far by the host process and by its web processes.
const ticks = (pid) => {
  try {
    const f = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return (Number(f[11]) + Number(f[12])) / 100;
  } catch {
    return 0;
  }
};
const cpu = () => {
  const host = app.appPid();
  const children = spawnSync("pgrep", ["-P", String(host)], { encoding: "utf8" }).stdout.split("\n").filter(Boolean);
  const web = children.filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
  return { host: ticks(host), web: web.reduce((n, pid) => n + ticks(pid), 0) };
};
const measured = async (run) => {
  const before = cpu();
  const result = await run();
  const after = cpu();
  const used = `cpu host ${(after.host - before.host).toFixed(1)} s, web ${(after.web - before.web).toFixed(1)} s`;
  return { result, used };
};

const screen = (id, n) => driver.executeScript("return window.__ORVANE_UI__.screenText(arguments[0], arguments[1])", id, n);
const prompt = /[#$] ?$/;
const invokeOk = async (command, args) => {
  const r = await app.invoke(command, args);
  if ("err" in r) throw new Error(`${command}: ${r.err}`);
  return r.ok;
};

async function waitScreen(pattern, id, what) {
  await waitFor(async () => pattern.test(((await screen(id, 200)) ?? "").trimEnd()), { timeout: 60000, what });
}

try {
  await waitFor(async () => (await app.ui("state()")).tabs.length === 1, { what: "the first tab" });
  const session = await app.ui("focused()");
  await waitScreen(prompt, session, "the first prompt");

  // The emulator library, its add-ons and the generator, loaded into the page.
  const umd = (name, file) => `(() => { const module = { exports: {} }; const exports = module.exports;
      ${xtermLib(name, file)}
      return module.exports; })()`;
  await driver.executeScript(`
    window.__bench = {
      xterm: ${umd("xterm", "xterm.js")},
      fit: ${umd("addon-fit", "addon-fit.js")},
      unicode11: ${umd("addon-unicode11", "addon-unicode11.js")},
      webgl: ${umd("addon-webgl", "addon-webgl.js")},
      makeTerminalText: ${makeTerminalText.toString()},
    };
    window.__bench.bytes = window.__bench.makeTerminalText(arguments[0], "\\r\\n");
    return window.__bench.bytes.length;`, size).then((n) => {
    if (n !== streamBytes) throw new Error(`the page made ${n} bytes, the pseudo terminal will send ${streamBytes}`);
  });

  const renderer = await driver.executeScript(
    `const el = document.querySelector('[data-testid=terminal][data-session="' + arguments[0] + '"]');
     return el.querySelector('.xterm-screen canvas') ? 'webgl' : 'dom';`,
    session,
  );
  console.log(`pane renderer: ${renderer}`);

  const paneRun = async () => {
    await invokeOk("pty_write", { id: await app.ui(`ptyId(${JSON.stringify(session)})`), data: `cat ${file}; exit 3` });
    await waitScreen(/exit 3$/, session, "the typed command");
    const ms = await driver.executeAsyncScript(
      `const [session, done] = arguments;
       const ui = window.__ORVANE_UI__;
       const id = ui.ptyId(session);
       const t0 = performance.now();
       window.__ORVANE__.invoke("pty_write", { id, data: "\\r" });
       const poll = () => {
         const text = ui.screenText(session, 4) ?? "";
         if (text.includes("[The process exited with code 3]")) done(performance.now() - t0);
         else setTimeout(poll, 4);
       };
       poll();`,
      session,
    );
    // Enter restarts the shell for the next run.
    await driver.executeScript(
      `document.querySelector('[data-testid=terminal][data-session="' + arguments[0] + '"] textarea').focus();`,
      session,
    );
    await typeText(driver, "\n");
    await waitScreen(prompt, session, "the restarted shell's prompt");
    return ms;
  };

  const directRun = () =>
    driver.executeAsyncScript(
      `const [session, renderer, done] = arguments;
       const B = window.__bench;
       const ui = window.__ORVANE_UI__;
       const settings = ui.settings();
       const pane = document.querySelector('[data-testid=terminal][data-session="' + session + '"]');
       const rect = pane.getBoundingClientRect();
       const host = document.createElement("div");
       Object.assign(host.style, { position: "fixed", left: rect.left + "px", top: rect.top + "px",
         width: rect.width + "px", height: rect.height + "px", zIndex: 100000, background: "#000" });
       document.body.appendChild(host);
       const family = ['"Orvane Hebrew"'];
       if (settings.font.family.trim()) family.push('"' + settings.font.family.trim().replaceAll('"', '') + '"');
       family.push('"Orvane Mono"', '"Cascadia Mono"', "Consolas", "monospace");
       const term = new B.xterm.Terminal({
         fontFamily: family.join(", "), fontSize: settings.font.size, lineHeight: settings.font.lineHeight,
         fontWeight: "normal", fontWeightBold: "bold", cursorStyle: settings.terminal.cursorStyle,
         cursorBlink: settings.terminal.cursorBlink, cursorInactiveStyle: "outline",
         scrollback: settings.terminal.scrollback, minimumContrastRatio: 1, drawBoldTextInBrightColors: true,
         smoothScrollDuration: 0, allowProposedApi: true, allowTransparency: true,
         rescaleOverlappingGlyphs: true, customGlyphs: true,
       });
       const fit = new B.fit.FitAddon();
       term.loadAddon(fit);
       term.loadAddon(new B.unicode11.Unicode11Addon());
       term.unicode.activeVersion = "11";
       term.open(host);
       if (renderer === "webgl") term.loadAddon(new B.webgl.WebglAddon());
       fit.fit();
       const bytes = B.bytes, piece = 512 * 1024, window_ = 4 * 1024 * 1024;
       requestAnimationFrame(() => {
         const t0 = performance.now();
         let sent = 0, acked = 0;
         const pump = () => {
           while (sent < bytes.length && sent - acked < window_) {
             const chunk = bytes.subarray(sent, Math.min(bytes.length, sent + piece));
             sent += chunk.length;
             term.write(chunk, () => {
               acked += chunk.length;
               if (acked === bytes.length) {
                 const ms = performance.now() - t0;
                 const size = term.cols + "x" + term.rows;
                 term.dispose();
                 host.remove();
                 done({ ms, size });
               } else pump();
             });
           }
         };
         pump();
       });`,
      session,
      renderer,
    );

  // The transport alone: the same file catted in a pseudo terminal of the pane's size, its
  // output counted by a channel handler that consumes each batch at once.
  const transportRun = () =>
    driver.executeAsyncScript(
      `const [file, done] = arguments;
       const H = window.__ORVANE__;
       let bytes = 0, messages = 0, t0 = 0;
       // Text batches arrive as strings: count their UTF-8 bytes.
       const encoder = new TextEncoder(), scratch = new Uint8Array(4 << 20);
       const data = H.channel((m) => { bytes += typeof m === "string" ? encoder.encodeInto(m, scratch).written : m.length; messages++; });
       const exit = H.channel(() => {
         const ms = performance.now() - t0;
         setTimeout(() => { data.close(); exit.close(); done({ ms, bytes, messages }); }, 50);
       });
       t0 = performance.now();
       H.invoke("pty_spawn", { spec: { command: "/bin/cat", args: [file], env: {}, cwd: null, cols: 144, rows: 38 },
         onData: data, onExit: exit }).catch((e) => done({ error: String(e) }));`,
      file,
    );
  console.log(`page base64 decoder: ${await driver.executeScript("return typeof Uint8Array.fromBase64 === 'function' ? 'Uint8Array.fromBase64' : 'atob loop'")}`);

  const pane = [];
  const direct = [];
  const transport = [];
  const rate = (ms) => streamBytes / 1048576 / (ms / 1000);
  for (let i = 0; i < runs; i++) {
    const { result: p, used: pu } = await measured(paneRun);
    pane.push(rate(p));
    const { result: d, used: du } = await measured(directRun);
    direct.push(rate(d.ms));
    const { result: t, used: tu } = await measured(transportRun);
    if (t.error || t.bytes !== streamBytes) throw new Error(`transport run: ${t.error ?? `${t.bytes} bytes`}`);
    transport.push(rate(t.ms));
    console.log(
      `run ${i + 1}: pane ${p.toFixed(0)} ms = ${rate(p).toFixed(1)} MiB/s (${pu}); ` +
        `direct (${d.size}) ${d.ms.toFixed(0)} ms = ${rate(d.ms).toFixed(1)} MiB/s (${du}); ratio ${(rate(p) / rate(d.ms)).toFixed(3)}; ` +
        `transport alone ${t.ms.toFixed(0)} ms = ${rate(t.ms).toFixed(1)} MiB/s in ${t.messages} messages (${tu})`,
    );
  }
  const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
  console.log(
    `median: pane ${median(pane).toFixed(1)} MiB/s, direct ${median(direct).toFixed(1)} MiB/s, ratio ${(median(pane) / median(direct)).toFixed(3)} (goal >= 0.9)`,
  );
  const best = (a) => Math.max(...a);
  console.log(`best: pane ${best(pane).toFixed(1)} MiB/s, direct ${best(direct).toFixed(1)} MiB/s, ratio ${(best(pane) / best(direct)).toFixed(3)}`);
  console.log(`transport alone: median ${median(transport).toFixed(1)} MiB/s`);
  console.log(`load average after: ${load()}`);
} finally {
  await app.quit();
  display.stop();
  rmSync(work, { recursive: true, force: true });
}
