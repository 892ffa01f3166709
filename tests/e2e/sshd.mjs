// Real SSH peers for end-to-end tests: a local account with a password and an sshd on 127.0.0.1
// and a free port with its own host key and configuration. Both need root (useradd, sshd).
import { spawn, spawnSync } from "node:child_process";
import { chownSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { freePort, makeTempDir, portOpen, waitFor } from "./harness.mjs";

function run(command, args, input) {
  const r = spawnSync(command, args, { input, encoding: "utf8", timeout: 20000 });
  if (r.status !== 0) throw new Error(`${command} ${args.join(" ")} failed: ${r.error?.message ?? ""}${r.stdout}${r.stderr}`);
  return r.stdout;
}

/**
 * Creates an account with a home folder, bash as its shell and the given password; `files` maps
 * names inside the home folder to their text (owned by the account). remove() deletes it again.
 */
export function createUser(name, password, files = {}) {
  spawnSync("userdel", ["-r", "-f", name], { stdio: "ignore" }); // left over from an interrupted run
  run("useradd", ["-m", "-s", "/bin/bash", name]);
  const remove = () => void spawnSync("userdel", ["-r", "-f", name], { stdio: "ignore" });
  try {
    run("chpasswd", [], `${name}:${password}\n`);
    const home = run("getent", ["passwd", name]).split(":")[5];
    const [uid, gid] = [Number(run("id", ["-u", name])), Number(run("id", ["-g", name]))];
    for (const [file, text] of Object.entries(files)) {
      writeFileSync(path.join(home, file), text);
      chownSync(path.join(home, file), uid, gid);
    }
    return { name, home, remove };
  } catch (error) {
    remove();
    throw error;
  }
}

/** Starts sshd for `user` only (password or key, no PAM); resolves { port, log(), stop() }. */
export async function startSshd(user) {
  const folder = makeTempDir("orvane-e2e-sshd-");
  mkdirSync("/run/sshd", { recursive: true }); // sshd's privilege separation folder
  const key = path.join(folder, "host_ed25519");
  run("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", key]);
  const port = await freePort();
  const config = path.join(folder, "sshd_config");
  writeFileSync(
    config,
    [
      "ListenAddress 127.0.0.1",
      `Port ${port}`,
      `HostKey ${key}`,
      `PidFile ${path.join(folder, "sshd.pid")}`,
      "UsePAM no",
      "PasswordAuthentication yes",
      "KbdInteractiveAuthentication no",
      "PubkeyAuthentication yes",
      "PermitRootLogin no",
      `AllowUsers ${user}`,
      "AcceptEnv COLORTERM TERM_PROGRAM TERM_PROGRAM_VERSION",
      "StrictModes no",
      "UseDNS no",
      "PrintMotd no",
      "PrintLastLog no",
      "LogLevel VERBOSE",
      "",
    ].join("\n"),
  );
  const logFile = path.join(folder, "sshd.log");
  // sshd refuses to run from a relative path; -e sends its log to standard error.
  const sshd = spawn("sh", ["-c", `exec /usr/sbin/sshd -D -e -f "${config}" 2>>"${logFile}"`], { stdio: "ignore" });
  const log = () => {
    try {
      return readFileSync(logFile, "utf8");
    } catch {
      return "";
    }
  };
  const stop = async () => {
    if (sshd.exitCode === null && sshd.signalCode === null) {
      await new Promise((resolve) => {
        sshd.once("exit", resolve);
        sshd.kill("SIGTERM");
      });
    }
    rmSync(folder, { recursive: true, force: true });
  };
  try {
    await waitFor(
      async () => {
        if (sshd.exitCode !== null) throw new Error(`sshd ended early: ${log()}`);
        return portOpen(port);
      },
      { timeout: 10000, what: "sshd to listen" },
    );
  } catch (error) {
    const text = log();
    await stop();
    throw new Error(`${error.message}; sshd wrote: ${text}`);
  }
  return { port, log, stop };
}
