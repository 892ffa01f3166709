// Bridge round trip measured from page script in the real app: N calls of a cheap inline command
// (pty_resize of an id that does not exist) one after another; prints median and p99.
// Usage (a test build, -DORVANE_AUTOMATION=ON): node bench/window/bridge_roundtrip.mjs [N]
import { startDisplay, launchApp } from "../../tests/e2e/harness.mjs";

const n = Number(process.argv[2] ?? 2000);
const display = await startDisplay();
const app = await launchApp({ display: display.display });
try {
  // The page clock ticks in whole milliseconds under automation: the mean comes from the total.
  const { t: times, total } = await app.driver.executeAsyncScript(
    `const [n, done] = arguments;
     (async () => {
       const H = window.__ORVANE__, t = [];
       for (let i = 0; i < 200; i++) await H.invoke("pty_resize", { id: 4000000000, cols: 80, rows: 24 });
       const start = performance.now();
       for (let i = 0; i < n; i++) {
         const s = performance.now();
         await H.invoke("pty_resize", { id: 4000000000, cols: 80, rows: 24 });
         t.push(performance.now() - s);
       }
       done({ t, total: performance.now() - start });
     })();`,
    n,
  );
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  const resolution = times.find((x) => x > 0) ?? 0;
  console.log(
    `bridge round trip over ${n} calls: mean ${(total / n).toFixed(3)} ms, median ${at(0.5).toFixed(3)} ms, ` +
      `p99 ${at(0.99).toFixed(3)} ms (page clock resolution ${resolution.toFixed(3)} ms)`,
  );
} finally {
  await app.quit();
  display.stop();
}
