// Memory of further windows: the app's PSS (the host and its web and network processes; shells
// excluded) with one window at its prompt, then after each further window has opened and reached
// its prompt, each sample after a few seconds' rest. Windows of one app may share a web process.
//
// Usage (an automation build, -DORVANE_AUTOMATION=ON): node bench/window/window_memory.mjs [windows=3]
// ORVANE_BIN picks the executable.
import { startDisplay, launchApp, waitFor, sleep } from "../../tests/e2e/harness.mjs";
import { pss, children, named } from "./processes.mjs";

const windows = Number(process.argv[2] ?? 3);

const display = await startDisplay();
const app = await launchApp({ display: display.display });
const atPrompt = () =>
  waitFor(
    async () => /[#$] ?$/.test(((await app.driver.executeScript("return window.__ORVANE_UI__?.screenText()")) ?? "").trimEnd()),
    { timeout: 30000, what: "the prompt" },
  );
try {
  await atPrompt();
  const host = app.appPid();
  const sample = () => {
    const engine = children(host).filter((pid) => named(pid).startsWith("WebKit"));
    const web = engine.filter((pid) => named(pid).startsWith("WebKitWebProc"));
    return { total: pss(host) + engine.reduce((sum, pid) => sum + pss(pid), 0), webProcesses: web.length };
  };
  await sleep(3000);
  let last = sample();
  console.log(`1 window: PSS ${last.total.toFixed(1)} MiB, ${last.webProcesses} web process(es)`);
  for (let n = 2; n <= windows; n++) {
    const known = await app.driver.getAllWindowHandles();
    await app.invoke("new_window");
    const handles = await waitFor(async () => {
      const all = await app.driver.getAllWindowHandles();
      return all.length === known.length + 1 ? all : null;
    }, { what: `window ${n}` });
    await app.driver.switchTo().window(handles.find((h) => !known.includes(h)));
    await atPrompt();
    await sleep(3000);
    const now = sample();
    console.log(`${n} windows: PSS ${now.total.toFixed(1)} MiB (+${(now.total - last.total).toFixed(1)}), ${now.webProcesses} web process(es)`);
    last = now;
  }
} finally {
  await app.quit();
  display.stop();
}
