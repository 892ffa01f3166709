// A private Secret Service for one test file: its own D-Bus session bus and an unlocked
// gnome-keyring-daemon whose keyrings live in a throw-away folder. The app sees it through the
// returned env (DBUS_SESSION_BUS_ADDRESS), so no session bus of the machine is needed or touched.
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { makeTempDir, waitFor } from "./harness.mjs";

function readLine(stream) {
  return new Promise((resolve, reject) => {
    let text = "";
    stream.on("data", (d) => {
      text += d;
      const end = text.indexOf("\n");
      if (end >= 0) resolve(text.slice(0, end).trim());
    });
    stream.on("end", () => reject(new Error(`the stream ended before a line: ${JSON.stringify(text)}`)));
  });
}

function nameOwned(address, name) {
  const r = spawnSync(
    "dbus-send",
    ["--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", `string:${name}`],
    { encoding: "utf8", timeout: 5000 },
  );
  return /boolean true/.test(r.stdout ?? "");
}

function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once("exit", resolve);
    child.kill("SIGTERM");
  });
}

// Reads one item's secret through libsecret, as any other program on the desktop could.
const LOOKUP = `
import base64, json, sys
import gi
gi.require_version("Secret", "1")
from gi.repository import Secret
service = Secret.Service.get_sync(Secret.ServiceFlags.NONE, None)
flags = Secret.SearchFlags.UNLOCK | Secret.SearchFlags.LOAD_SECRETS
items = service.search_sync(None, json.loads(sys.argv[1]), flags, None)
value = items[0].get_secret() if items else None
print(json.dumps(base64.b64encode(bytes(value.get())).decode() if value else None))
`;

/**
 * Starts the bus and the keyring; resolves { env, lookup(attributes), stop() } once
 * org.freedesktop.secrets is owned. lookup() gives the bytes stored under those attributes, or null.
 */
export async function startSecretService() {
  const folder = makeTempDir("orvane-e2e-keyring-");
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1", `--address=unix:dir=${folder}`], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  let keyring;
  const stop = async () => {
    if (keyring) await stopProcess(keyring);
    await stopProcess(bus);
    rmSync(folder, { recursive: true, force: true });
  };
  try {
    const address = await readLine(bus.stdout);
    const env = { DBUS_SESSION_BUS_ADDRESS: address };
    const keyringEnv = {
      ...process.env,
      ...env,
      XDG_DATA_HOME: path.join(folder, "data"),
      XDG_RUNTIME_DIR: path.join(folder, "run"),
    };
    mkdirSync(keyringEnv.XDG_DATA_HOME, { mode: 0o700 });
    mkdirSync(keyringEnv.XDG_RUNTIME_DIR, { mode: 0o700 });
    const log = path.join(folder, "keyring.log");
    // --unlock reads the login keyring's password from standard input.
    keyring = spawn("sh", ["-c", `exec gnome-keyring-daemon --foreground --unlock --components=secrets >"${log}" 2>&1`], {
      env: keyringEnv,
      stdio: ["pipe", "ignore", "ignore"],
    });
    keyring.stdin.end("orvane-test");
    try {
      await waitFor(() => keyring.exitCode === null && nameOwned(address, "org.freedesktop.secrets"), {
        timeout: 10000,
        what: "the Secret Service",
      });
    } catch (error) {
      let text = "";
      try {
        text = readFileSync(log, "utf8");
      } catch {}
      throw new Error(`${error.message}; gnome-keyring-daemon wrote: ${text}`);
    }
    const lookup = (attributes) => {
      const r = spawnSync("/usr/bin/python3", ["-c", LOOKUP, JSON.stringify(attributes)], {
        env: { ...process.env, ...env },
        encoding: "utf8",
        timeout: 10000,
      });
      if (r.status !== 0) throw new Error(`reading the keyring: ${r.stderr || r.error}`);
      const stored = JSON.parse(r.stdout);
      return stored === null ? null : Buffer.from(stored, "base64");
    };
    return { env, lookup, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
