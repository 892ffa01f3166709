// Where a window's start-up goes inside the page, in the real app: navigation, the start-up
// bundle's fetch, the start-up marks (ui/src/workspace/startup.ts) and the first paint, in ms
// after navigation start; medians over N starts, each with fresh data folders.
// Usage (a build with -DORVANE_AUTOMATION=ON, ideally RelWithDebInfo):
//   ORVANE_BIN=build/perf/bin/orvane node bench/window/startup_marks.mjs [N]
import { startDisplay, launchApp, waitFor } from "../../tests/e2e/harness.mjs";

const n = Number(process.argv[2] ?? 7);
const display = await startDisplay();
const rows = [];
try {
  for (let i = 0; i < n; i++) {
    const app = await launchApp({ display: display.display });
    try {
      await waitFor(() => app.driver.executeScript("return performance.getEntriesByName('orvane:terminal').length > 0"), {
        what: "the first terminal",
      });
      rows.push(
        await app.driver.executeScript(`
          const nav = performance.getEntriesByType("navigation")[0] ?? {};
          const row = { "html received": nav.responseEnd, "dom interactive": nav.domInteractive };
          for (const r of performance.getEntriesByType("resource"))
            if (/\\/index-[^/]*\\.js$/.test(r.name)) row["bundle received"] = r.responseEnd;
          for (const m of performance.getEntriesByType("mark"))
            if (m.name.startsWith("orvane:")) row[m.name.slice(7)] = m.startTime;
          for (const p of performance.getEntriesByType("paint")) row[p.name] = p.startTime;
          return row;`),
      );
    } finally {
      await app.quit();
    }
  }
} finally {
  display.stop();
}
const median = (xs) => {
  const s = xs.filter((x) => typeof x === "number").sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const names = [...new Set(rows.flatMap((r) => Object.keys(r)))];
names.sort((a, b) => median(rows.map((r) => r[a])) - median(rows.map((r) => r[b])));
for (const name of names) console.log(`${name.padEnd(24)} ${median(rows.map((r) => r[name])).toFixed(1).padStart(8)} ms`);
