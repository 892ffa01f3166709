// CPU time one flood of output costs, by process: a shell in the visible pane prints a file, and
// the CPU the page's main thread, the whole web process and the host used from the command to the
// screen settling afterwards is read from /proc. On a machine whose two cores the shell's program,
// the host and the web process share, throughput swings with whatever else runs; the CPU a flood
// costs swings far less, so it shows what a change to the terminal's own work saves.
//
// Usage (an automation build, -DORVANE_AUTOMATION=ON):
//   node bench/window/flood_cpu.mjs [MiB=64] [runs=3] [file]
// ORVANE_BIN picks the executable; without a file, terminal text of MiB is generated.
import { existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { startDisplay, launchApp, typeText, makeTempDir, sleep } from "../../tests/e2e/harness.mjs";
import { makeTerminalText } from "./terminal_text.mjs";
import { waitForFirstPrompt } from "./first_prompt.mjs";

const mib = Number(process.argv[2] ?? 64);
const runs = Number(process.argv[3] ?? 3);
const scratch = makeTempDir("orvane-flood-cpu-");
const file = process.argv[4] ?? path.join(scratch, "flood.txt");
if (!process.argv[4]) writeFileSync(file, makeTerminalText(mib * 1024 * 1024, "\n"));
const bytes = readFileSync(file).length;
const ticksPerSecond = Number(spawnSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).stdout.trim());

// CPU seconds a thread (or, with every thread, a process) has used so far.
const threadSeconds = (pid, tid) => {
  const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
};
const processSeconds = (pid) => readdirSync(`/proc/${pid}/task`).reduce((sum, tid) => sum + threadSeconds(pid, tid), 0);
const webProcessOf = (host) =>
  spawnSync("pgrep", ["-P", String(host)], { encoding: "utf8" })
    .stdout.split("\n")
    .filter(Boolean)
    .map(Number)
    .find((pid) => readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProc"));

const results = [];
try {
  for (let run = 1; run <= runs; run++) {
    const display = await startDisplay();
    const app = await launchApp({ display: display.display });
    try {
      await waitForFirstPrompt(app.driver);
      const host = app.appPid();
      const web = webProcessOf(host);
      if (!web) throw new Error("no web process under the host");
      const done = path.join(scratch, `done-${run}`);
      const before = [threadSeconds(web, web), processSeconds(web), processSeconds(host), performance.now()];
      await typeText(app.driver, `cat ${file}; touch ${done}\n`);
      while (!existsSync(done)) await sleep(50);
      await sleep(1500); // the last frames of the flood
      const after = [threadSeconds(web, web), processSeconds(web), processSeconds(host), performance.now()];
      const [main, webTotal, hostTotal] = after.slice(0, 3).map((value, i) => value - before[i]);
      results.push({ main, web: webTotal, host: hostTotal });
      console.log(
        `run ${run}: page main thread ${main.toFixed(2)} s, web process ${webTotal.toFixed(2)} s, host ${hostTotal.toFixed(2)} s` +
          ` (wall ${((after[3] - before[3]) / 1000).toFixed(1)} s, with 1.5 s of settling)`,
      );
    } finally {
      await app.quit();
      display.stop();
    }
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const perMiB = (key) => ((median(results.map((r) => r[key])) / bytes) * 1024 * 1024 * 1000).toFixed(1);
  console.log(
    `RESULT ms of CPU per MiB (median of ${runs}): page main thread ${perMiB("main")}, web process ${perMiB("web")}, host ${perMiB("host")}`,
  );
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
