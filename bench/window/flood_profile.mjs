// Where the web process spends its time while a long flood of output scrolls through a visible
// pane, which the black-box throughput harness cannot see. A shell in the first pane prints a large
// file of terminal text; once the flood runs steadily, perf samples the web process for a few
// seconds. JavaScriptCore writes a jitdump of the code it compiles, so the emulator's functions
// (the parser, its line feeds, the renderer) appear by name beside WebKit, the kernel and libc.
//
// First, before any sampling, the CPU each busy thread used over a few seconds, and how long the
// page's main thread ran and how long it waited, ready to run, for a core: on a machine with two
// cores the shell's program, the host's threads and the web process share them. Then perf: the
// share of each library and the heaviest JavaScript functions, counting what they call ("parse" is
// all of the emulator's parsing), then the heaviest functions of the engine, the libraries and the
// kernel on their own. A function listed twice was compiled twice (another tier). Only
// the shares mean something: sampling slows the flood down.
// Usage (a Release build with -DORVANE_AUTOMATION=ON, and perf):
//   ORVANE_BIN=... node bench/window/flood_profile.mjs [MiB=384] [seconds=6]
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { startDisplay, launchApp, typeText, makeTempDir, sleep } from "../../tests/e2e/harness.mjs";
import { makeTerminalText } from "./terminal_text.mjs";
import { waitForFirstPrompt } from "./first_prompt.mjs";

const mib = Number(process.argv[2] ?? 384);
const seconds = Number(process.argv[3] ?? 6);
const scratch = makeTempDir("orvane-flood-profile-");
const file = path.join(scratch, "flood.txt");
writeFileSync(file, makeTerminalText(mib * 1024 * 1024, "\n"));
const jitDir = path.join(scratch, "jit");
mkdirSync(jitDir, { mode: 0o700 });

const run = (command, args) => {
  const r = spawnSync(command, args, { encoding: "utf8", maxBuffer: 256 * 1024 * 1024 });
  if (r.status !== 0) throw new Error(`${command} ${args.join(" ")}: ${r.stderr || r.error}`);
  return r.stdout;
};

// Clock ticks of CPU each thread of the processes that carry the flood has used so far.
function threadTicks() {
  const ticks = new Map();
  for (const process of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const name = readFileSync(`/proc/${process}/comm`, "utf8").trim();
      if (!/^(WebKit|orvane|cat$|Xvfb$)/.test(name)) continue;
      for (const thread of readdirSync(`/proc/${process}/task`)) {
        const stat = readFileSync(`/proc/${process}/task/${thread}/stat`, "utf8");
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const threadName = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        ticks.set(`${name} / ${threadName} (${thread})`, Number(fields[11]) + Number(fields[12]));
      }
    } catch {
      // a process or thread that ended meanwhile
    }
  }
  return ticks;
}

// The web process's main thread: ns on a core and ns ready but waiting for one.
function schedStat(pid) {
  const [ran, waited] = readFileSync(`/proc/${pid}/task/${pid}/schedstat`, "utf8").trim().split(" ").map(Number);
  return { ran, waited };
}

async function cpuOverThreads(pid, ms) {
  const ticksPerSecond = Number(run("getconf", ["CLK_TCK"]).trim());
  const [before, schedBefore, start] = [threadTicks(), schedStat(pid), performance.now()];
  await sleep(ms);
  const [after, schedAfter, seconds] = [threadTicks(), schedStat(pid), (performance.now() - start) / 1000];
  const threads = [...after]
    .map(([name, ticks]) => [name, ((ticks - (before.get(name) ?? ticks)) / ticksPerSecond / seconds) * 100])
    .filter(([, percent]) => percent >= 1)
    .sort((a, b) => b[1] - a[1]);
  const share = (ns) => (ns / 1e9 / seconds) * 100;
  return { threads, ran: share(schedAfter.ran - schedBefore.ran), waited: share(schedAfter.waited - schedBefore.waited) };
}

function reportThreads(pid, { threads, ran, waited }) {
  console.log("CPU of each busy thread, % of one core:");
  for (const [name, percent] of threads) console.log(`  ${percent.toFixed(1).padStart(5)} %  ${name}`);
  console.log(`the page's main thread (${pid}): ran ${ran.toFixed(1)} %, waited for a core ${waited.toFixed(1)} %`);
}

const display = await startDisplay();
const app = await launchApp({
  display: display.display,
  env: { JSC_useJITDump: "1", JSC_jitDumpDirectory: jitDir },
});
try {
  const { driver } = app;
  await waitForFirstPrompt(driver);
  // The web process's jitdump (the app's own process writes one too).
  const pid = readdirSync(jitDir)
    .map((name) => Number(/^jit-(\d+)\.dump$/.exec(name)?.[1]))
    .find((candidate) => candidate && readFileSync(`/proc/${candidate}/comm`, "utf8").startsWith("WebKitWebProc"));
  if (!pid) throw new Error("no jitdump from the web process (is JSC_useJITDump honoured?)");
  await typeText(driver, `cat ${file}\n`);
  await sleep(2500); // past the start of the flood, when frames are still frequent
  reportThreads(pid, await cpuOverThreads(pid, 3000));
  const data = path.join(scratch, "perf.data");
  run("perf", ["record", "-k", "1", "-F", "999", "-g", "-p", String(pid), "-o", data, "--", "sleep", String(seconds)]);
  const withJit = path.join(scratch, "perf.jit.data");
  run("perf", ["inject", "--jit", "-i", data, "-o", withJit]);

  const report = (...args) =>
    run("perf", ["report", "-i", withJit, "--stdio", "-g", "none", ...args])
      .split("\n")
      .filter((line) => line.trim() && !line.startsWith("#"));
  // Libraries, with the compiled JavaScript (one jitted-*.so per function) summed as one.
  const libraries = new Map();
  for (const line of report("--no-children", "--sort", "dso")) {
    const [share, name] = line.trim().split(/\s+/);
    const key = name.startsWith("jitted-") ? "JavaScript (compiled)" : name;
    libraries.set(key, (libraries.get(key) ?? 0) + parseFloat(share));
  }
  console.log("share of the web process's CPU, by library:");
  for (const [name, share] of [...libraries].sort((a, b) => b[1] - a[1]).slice(0, 8))
    console.log(`  ${share.toFixed(1).padStart(5)} %  ${name}`);
  console.log("heaviest JavaScript functions (with what they call / on their own):");
  const functions = report("--children", "--sort", "sym").filter((line) => line.includes("JSC-"));
  for (const line of functions.slice(0, 14)) {
    const [total, self, , ...name] = line.trim().split(/\s+/);
    console.log(`  ${total.padStart(7)} ${self.padStart(7)}  ${name.join(" ").replace(/^JSC-\w+: /, "")}`);
  }
  console.log("heaviest native functions (on their own):");
  const native = report("--no-children", "--sort", "dso,sym").filter((line) => !line.includes("jitted-"));
  for (const line of native.slice(0, 14)) {
    const [self, library, , ...name] = line.trim().split(/\s+/);
    console.log(`  ${self.padStart(7)}  ${name.join(" ").slice(0, 90)} (${library})`);
  }
} finally {
  await app.quit();
  display.stop();
  rmSync(scratch, { recursive: true, force: true });
}
