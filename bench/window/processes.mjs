// What /proc says of the app's processes, for the memory benchmarks.
import { readFileSync } from "node:fs";
import { spawnSync } from "node:child_process";

// Proportional set size in MiB, or NaN once the process is gone.
export const pss = (pid) => {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return m ? Number(m[1]) / 1024 : NaN;
  } catch {
    return NaN;
  }
};

export const children = (pid) =>
  spawnSync("pgrep", ["-P", String(pid)], { encoding: "utf8" }).stdout.split("\n").filter(Boolean).map(Number);

// The process's command name, or "" once it is gone.
export const named = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
};
