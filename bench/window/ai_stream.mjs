// The assistant's figures in the real window, against the scripted OpenAI-style service on
// 127.0.0.1 and a private Secret Service. First token: questions are typed into the panel one at a
// time; page script times each from the ai_chat request leaving the page (the bridge's post is
// wrapped) to the answer's first token being in the panel's DOM (a MutationObserver on the page,
// so the time is that of the DOM change, before paint), and this is set against the same
// service's first byte read by curl with the same request body and headers. Long answer: one
// answer of many tokens sent as fast as the service can write them; page script counts the
// deliveries on the answer's channel and, meanwhile (until the stream has ended and the whole
// answer is drawn in the panel, which may take a few frames longer), writes one letter at a time
// (pty_write, every ~100 ms) to the bash prompt of the window's terminal and times it from when it
// fell due until the letter is in the terminal's screen text, checked once per animation frame;
// the same echo is timed first with nothing streaming. The page clock ticks in whole milliseconds
// under automation. Prints medians and p95s in ms.
// Usage (an automation build, -DORVANE_AUTOMATION=ON; a RelWithDebInfo one for real figures):
//   ORVANE_BIN=build/<dir>/bin/orvane node bench/window/ai_stream.mjs [asks=15] [tokens=200000] [echoes=40]
import { execFile } from "node:child_process";
import { mkdirSync, writeFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { startDisplay, launchApp, waitFor, sleep, typeText, makeTempDir } from "../../tests/e2e/harness.mjs";
import { startSecretService } from "../../tests/e2e/secret-service.mjs";
import { startAiService } from "../../tests/e2e/ai-service.mjs";

const asks = Number(process.argv[2] ?? 15);
const answerTokens = Number(process.argv[3] ?? 200000);
const quietEchoes = Number(process.argv[4] ?? 40);
const KEY = "sk-bench-0123456789abcdef";
const MODEL = "gpt-e2e";

// Whatever goes wrong, the run ends: the finally below quits the app.
const watchdog = setTimeout(() => {
  console.error("ai_stream: gave up after 15 minutes");
  process.exit(2);
}, 15 * 60 * 1000);
watchdog.unref();

const pick = (values, q) => values[Math.min(values.length - 1, Math.floor(q * values.length))];
const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => pick(sorted(values), 0.5);
const ms = (value) => `${value.toFixed(1)} ms`;

// The answer of the long stream: plain words in paragraphs of fifty tokens.
const WORDS = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"];
const longTokens = Array.from({ length: answerTokens }, (_, i) => `${WORDS[i % WORDS.length]}${i % 50 === 49 ? "\n\n" : " "}`);
const longText = longTokens.join("");
const longParagraphs = longText.split("\n\n").filter((p) => p.trim() !== "").length;

// A short answer whose first token goes out whole and alone: the rest follows 100 ms later, so
// the window cannot see the first token only because the whole answer is in.
const firstTokenReply = (mark) => ({ tokens: [`${mark} `, "and the rest ", "of the answer."], pieceBytes: 1 << 16, delayMs: 100 });

function curlFirstByte(url, bodyFile) {
  return new Promise((resolve, reject) => {
    execFile(
      "curl",
      ["-N", "-s", "-o", "/dev/null", "-w", "%{time_starttransfer}", "-X", "POST",
        "-H", `Authorization: Bearer ${KEY}`, "-H", "Accept: text/event-stream", "-H", "Content-Type: application/json",
        "--data-binary", `@${bodyFile}`, url],
      { timeout: 10000 },
      (error, stdout) => (error ? reject(error) : resolve(Number(stdout) * 1000)),
    );
  });
}

const display = await startDisplay();
const secrets = await startSecretService();
const service = await startAiService({ key: KEY });
const dataDir = makeTempDir("orvane-bench-data-");
mkdirSync(dataDir, { recursive: true });
writeFileSync(
  path.join(dataDir, "settings.json"),
  JSON.stringify({ version: 1, ai: { provider: "openAICompatible", baseURL: service.baseUrl, model: MODEL }, panels: { ai: true } }),
);
const scratch = makeTempDir("orvane-bench-curl-");
let app;
try {
  app = await launchApp({ display: display.display, dataDir, env: { ...secrets.env, NO_AT_BRIDGE: "1" } });
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 10 * 60 * 1000 });
  const js = (code, ...args) => driver.executeScript(code, ...args);
  const exists = (selector) => js("return !!document.querySelector(arguments[0])", selector);
  const focusOn = async (selector) => {
    const element = await waitFor(() => js("return document.querySelector(arguments[0])", selector), { what: selector });
    await element.click();
    await waitFor(() => js("return document.activeElement?.matches(arguments[0])", selector), { what: `focus in ${selector}` });
  };

  await waitFor(async () => (await app.ui("state()")).tabs.length === 1, { what: "the first tab" });
  await app.waitScreen(/[#$] ?$/, { what: "the first prompt" });
  await focusOn("[data-testid=ai-key-field]");
  await typeText(driver, `${KEY}\n`);
  await waitFor(() => exists("[data-testid=ai-input]"), { what: "the composer once the key is stored" });

  // Page-side instruments: every ai_chat leaving the page opens a record; deliveries on its
  // channel are counted; a pending first token is looked for at every DOM change.
  const installed = await js(`
    const B = (window.__aiBench = { asks: [], current: null, expect: null, observer: null });
    const handlers = window.webkit.messageHandlers.orvane;
    const post = handlers.postMessage.bind(handlers);
    const wrapped = (message) => {
      if (message.includes('"ai_chat"')) {
        const parsed = JSON.parse(message);
        if (parsed.cmd === "ai_chat") {
          B.current = { sent: performance.now(), channel: parsed.args.onEvent.__orvaneChannel, deliveries: 0, times: [], firstDelivery: null, lastDelivery: null, firstToken: null, ended: null };
          B.asks.push(B.current);
          if (B.expect) B.observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        }
      }
      return post(message);
    };
    try { handlers.postMessage = wrapped; } catch {}
    if (handlers.postMessage !== wrapped) return false;
    B.observer = new MutationObserver(() => {
      const c = B.current;
      if (!c || !B.expect || c.firstToken !== null) return;
      const answer = [...document.querySelectorAll("[data-testid=ai-answer]")].at(-1);
      if (answer && answer.textContent.includes(B.expect)) {
        c.firstToken = performance.now();
        B.observer.disconnect();
      }
    });
    window.__ORVANE__.traceDeliveries((id) => {
      const c = B.current;
      const now = performance.now();
      if (!c || id !== c.channel) {
        // Anything else is the terminal's output: the echo of the key in flight.
        if (B.key && B.key.delivered === null) B.key.delivered = now;
        return;
      }
      c.deliveries++;
      c.times.push(now);
      c.firstDelivery ??= now;
      c.lastDelivery = now;
    });
    return true;`);
  if (!installed) throw new Error("the page's bridge post could not be wrapped");

  const askInPanel = async (question) => {
    await focusOn("[data-testid=ai-input]");
    await typeText(driver, `${question}\n`);
  };

  // 1. First token, app against curl.
  const appFirst = [];
  for (let i = 0; i < asks + 1; i++) {
    const mark = `Reply${i}x`;
    service.reply(firstTokenReply(mark));
    await js("window.__aiBench.expect = arguments[0]", mark);
    const before = await js("return window.__aiBench.asks.length");
    await askInPanel(`Question ${i}`);
    await waitFor(async () => (await js("return window.__aiBench.asks.length")) > before && (await exists("[data-testid=ai-send]")), {
      what: `answer ${i}`,
    });
    const record = await js("return window.__aiBench.current");
    if (record.firstToken === null) throw new Error(`answer ${i}: its first token never showed`);
    if (i > 0) appFirst.push(record.firstToken - record.sent); // the first ask warms the connection path up
    await sleep(200);
  }
  await js("window.__aiBench.expect = null");

  const bodyFile = path.join(scratch, "body.json");
  writeFileSync(bodyFile, JSON.stringify(service.requests.at(-1)));
  const curlFirst = [];
  for (let i = 0; i < asks + 1; i++) {
    service.reply(firstTokenReply(`Reply${i}y`));
    const value = await curlFirstByte(`${service.baseUrl}/chat/completions`, bodyFile);
    if (i > 0) curlFirst.push(value);
    await sleep(50);
  }

  // 2. Key echo with nothing streaming, then while the long answer streams.
  const echoLoop = (count, whileStreaming) =>
    driver.executeAsyncScript(
      `const [count, whileStreaming, paragraphs, done] = arguments;
       (async () => {
         const UI = window.__ORVANE_UI__, H = window.__ORVANE__, B = window.__aiBench;
         const session = UI.focused(), pty = UI.ptyId(session);
         const letters = "abcdefghijklmnopqrstuvwxyz";
         const frame = () => new Promise((r) => requestAnimationFrame(r));
         const wait = (t) => new Promise((r) => setTimeout(r, t));
         const streaming = () => !document.querySelector("[data-testid=ai-send]");
         // The answer is drawn when the panel holds all its paragraphs.
         const drawn = () => ([...document.querySelectorAll("[data-testid=ai-answer]")].at(-1)?.childElementCount ?? 0) >= paragraphs;
         const busy = () => streaming() || !drawn();
         if (whileStreaming) {
           const start = performance.now();
           while (!(B.current && B.current.firstDelivery !== null) && performance.now() - start < 30000) await frame();
           if (!B.current?.firstDelivery) return done({ error: "the long answer did not start" });
         }
         // Keys fall due every 100 ms, one at a time: the next is due 100 ms after the last was
         // due, or once the last has shown if that took longer. Each is timed from when it fell
         // due, so time the page spent busy before it could even send the key counts too.
         const samples = [];
         let lost = 0, typed = "", due = performance.now();
         // The gaps between animation frames meanwhile: how long the page went without drawing.
         let lastFrame = performance.now(), worstGap = 0, longGaps = 0, ticking = true;
         const tick = () => {
           const t = performance.now();
           worstGap = Math.max(worstGap, t - lastFrame);
           if (t - lastFrame > 50) longGaps++;
           lastFrame = t;
           if (ticking) requestAnimationFrame(tick);
         };
         requestAnimationFrame(tick);
         for (let i = 0; whileStreaming ? busy() && i < 5000 : i < count; i++) {
           const letter = letters[i % letters.length];
           typed += letter;
           await wait(Math.max(0, due - performance.now()));
           const key = (B.key = { due, sent: performance.now(), written: null, delivered: null });
           H.invoke("pty_write", { id: pty, data: letter }).then(() => { key.written = performance.now(); }, () => {});
           let seen = null;
           while (performance.now() - due < 5000) {
             await frame();
             if ((UI.screenText(session, 200) ?? "").trimEnd().endsWith(typed)) { seen = performance.now(); break; }
           }
           B.key = null;
           if (seen === null) lost++; else samples.push({ ...key, seen });
           due = Math.max(due + 100, performance.now());
           if (typed.length >= 20 || seen === null) {
             await H.invoke("pty_write", { id: pty, data: "\\u0015" }); // Ctrl+U clears the line
             typed = "";
             await wait(150);
             due = Math.max(due, performance.now());
           }
         }
         if (whileStreaming) {
           while (busy()) await frame();
           B.current.ended = performance.now();
         }
         ticking = false;
         done({ samples, lost, worstGap, longGaps });
       })().catch((e) => done({ error: String(e) }));`,
      count,
      whileStreaming,
      longParagraphs,
    );

  const quiet = await echoLoop(quietEchoes, false);
  if (quiet.error) throw new Error(quiet.error);

  service.reply({ tokens: longTokens, pieceBytes: 1 << 16, delayMs: 0 });
  const beforeLong = await js("return window.__aiBench.asks.length");
  await askInPanel("The long one");
  const busy = await echoLoop(0, true);
  if (busy.error) throw new Error(busy.error);
  const long = await js("return window.__aiBench.current");
  if ((await js("return window.__aiBench.asks.length")) !== beforeLong + 1) throw new Error("the long answer was not the last request");
  const shown = await js("return [...document.querySelectorAll('[data-testid=ai-answer]')].at(-1)?.textContent ?? ''");
  const error = await js("return document.querySelector('[data-testid=ai-error]')?.textContent ?? null");
  const squeeze = (text) => text.replace(/\s+/g, "");
  const whole = squeeze(shown) === squeeze(longText);

  // Report.
  const appMedian = median(appFirst);
  const curlMedian = median(curlFirst);
  const streamSeconds = (long.lastDelivery - long.firstDelivery) / 1000;
  const echo = (name, { samples, lost, worstGap, longGaps }) => {
    const s = sorted(samples.map((k) => k.seen - k.due));
    const step = (from, to) => {
      const values = sorted(samples.filter((k) => k[from] !== null && k[to] !== null).map((k) => k[to] - k[from]));
      return values.length ? pick(values, 0.5).toFixed(0) : "-";
    };
    return (
      `${name.padEnd(28)} median ${ms(pick(s, 0.5)).padStart(9)}  p95 ${ms(pick(s, 0.95)).padStart(9)}  (${s.length} keys${lost ? `, ${lost} not seen in 5 s` : ""})\n` +
      `${"".padEnd(28)} medians: due→sent ${step("due", "sent")}, sent→written ${step("sent", "written")}, sent→echo delivered ${step("sent", "delivered")}, ` +
      `delivered→on screen ${step("delivered", "seen")} ms; longest frame gap ${ms(worstGap)}, ${longGaps} gaps > 50 ms`
    );
  };
  console.log(`load ${os.loadavg().map((v) => v.toFixed(2)).join(" ")}; binary ${process.env.ORVANE_BIN ?? "(harness default)"}`);
  console.log(`first token in the panel's DOM  median ${ms(appMedian)}  p95 ${ms(pick(sorted(appFirst), 0.95))}  (${appFirst.length} asks, MutationObserver, from ai_chat leaving the page)`);
  console.log(`curl first byte, same request   median ${ms(curlMedian)}  p95 ${ms(pick(sorted(curlFirst), 0.95))}  (${curlFirst.length} runs, time_starttransfer)`);
  console.log(`difference                      ${ms(appMedian - curlMedian)}  (goal ≤ 5 ms)`);
  console.log(
    `long answer: ${answerTokens} tokens, ${longText.length} chars; stream ${(((long.ended ?? long.lastDelivery) - long.sent) / 1000).toFixed(2)} s from ai_chat to the answer's end in the panel` +
      ` (${streamSeconds.toFixed(2)} s first to last delivery)`,
  );
  // The answer's end ("done") follows its last text at once, so the gaps are read without it.
  const gaps = long.times.slice(1, -1).map((t, i) => t - long.times[i]);
  const textSpan = (long.times.at(-2) ?? 0) - long.times[0];
  console.log(
    `channel messages to the page    ${long.deliveries} in ${streamSeconds.toFixed(2)} s = ${((long.deliveries - 1) / Math.max(streamSeconds, 0.001)).toFixed(1)}/s; ` +
      `without the closing "done": ${((long.deliveries - 2) / Math.max(textSpan / 1000, 0.001)).toFixed(1)}/s, gaps median ${ms(pick(sorted(gaps), 0.5))}, ` +
      `shortest ${ms(sorted(gaps)[0] ?? 0)}  (goal ≤ 25/s)`,
  );
  console.log(`answer whole: ${whole ? "yes" : "NO"} (${squeeze(shown).length} of ${squeeze(longText).length} non-space chars in the panel${error ? `; error shown: ${error}` : ""})`);
  console.log(echo("key echo, nothing streaming", quiet));
  console.log(echo("key echo while streaming", busy) + "  (goal ≤ 50 ms)");
} finally {
  await app?.quit();
  await service.stop();
  await secrets.stop();
  display.stop();
  rmSync(scratch, { recursive: true, force: true });
  rmSync(dataDir, { recursive: true, force: true }); // when the app never started
}
