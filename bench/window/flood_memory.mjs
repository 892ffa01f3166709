// Memory under an output flood in the real window: `yes` runs in the visible pane for a while
// (60 s by default) and the host's and its web processes' PSS are sampled every few seconds, then
// Ctrl+C must bring the prompt back. A host that buffers what the screen has not taken yet grows
// without limit here; one whose output queue pushes back on the program stays flat.
//
// Usage (an automation build, -DORVANE_AUTOMATION=ON): node bench/window/flood_memory.mjs [seconds=60] [step=5]
// ORVANE_BIN picks the executable.
import os from "node:os";
import { startDisplay, launchApp, waitFor, typeText, sleep } from "../../tests/e2e/harness.mjs";
import { pss, children, named } from "./processes.mjs";

const seconds = Number(process.argv[2] ?? 60);
const step = Number(process.argv[3] ?? 5);

const display = await startDisplay();
const app = await launchApp({ display: display.display });
const screen = () => app.driver.executeScript("return window.__ORVANE_UI__.screenText()");
try {
  await waitFor(async () => /[#$] ?$/.test(((await screen()) ?? "").trimEnd()), { timeout: 30000, what: "the prompt" });
  const host = app.appPid();
  const web = children(host).filter((pid) => /WebKitWebProces/.test(named(pid)));
  const sample = () => ({ host: pss(host), web: web.reduce((sum, pid) => sum + pss(pid), 0) });
  const before = sample();
  console.log(`load average ${os.loadavg().map((v) => v.toFixed(2)).join(" ")}; host pid ${host}, web pids ${web.join(",")}`);
  console.log(`t(s)\thost MiB\tweb MiB`);
  console.log(`idle\t${before.host.toFixed(1)}\t${before.web.toFixed(1)}`);

  await typeText(app.driver, "yes\n");
  const start = Date.now();
  const curve = [];
  while (Date.now() - start < seconds * 1000) {
    await sleep(step * 1000);
    const s = sample();
    curve.push(s);
    console.log(`${Math.round((Date.now() - start) / 1000)}\t${s.host.toFixed(1)}\t${s.web.toFixed(1)}`);
  }
  await app.driver.actions().keyDown("\uE009").sendKeys("c").keyUp("\uE009").perform();
  const t0 = Date.now();
  await waitFor(async () => /[#$] ?$/.test(((await screen()) ?? "").trimEnd()), { timeout: 120000, what: "the prompt after Ctrl+C" });
  const after = sample();
  const peak = (k) => Math.max(...curve.map((s) => s[k]));
  console.log(`after Ctrl+C: prompt back in ${Date.now() - t0} ms; host ${after.host.toFixed(1)} MiB, web ${after.web.toFixed(1)} MiB`);
  console.log(`RESULT flood ${seconds}s: host peak ${peak("host").toFixed(1)} MiB (idle ${before.host.toFixed(1)}), web peak ${peak("web").toFixed(1)} MiB (idle ${before.web.toFixed(1)})`);
} finally {
  await app.quit();
  display.stop();
}
