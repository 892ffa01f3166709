// orvane-cloud, the real sync service, on 127.0.0.1 with a SQLite file in a throw-away folder, and
// a device of the test's own that reads the stored vault the way a PC does. The service can be
// stopped and started again on the same port with the same folder, like a server that goes down
// for a while, and its database can be put back to an older copy, like one restored from a backup.
import { spawn } from "node:child_process";
import { copyFileSync, mkdirSync, readdirSync, rmSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { makeTempDir, waitFor } from "./harness.mjs";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const serviceBinary = process.env.ORVANE_CLOUD_BIN ?? path.join(path.dirname(process.env.ORVANE_BIN ?? path.join(repo, "build/test/bin/orvane")), "orvane-cloud");

// The database and, in WAL mode, its -wal and -shm files.
const DATABASE = "orvane-cloud.sqlite3";
const databaseFiles = (folder) => readdirSync(folder).filter((name) => name.startsWith(DATABASE));

/** The uploading device's name: plain, or UTF-8'' and percent escapes. */
function readUpdatedBy(value) {
  return value.startsWith("UTF-8''") ? decodeURIComponent(value.slice(7)) : value;
}

/**
 * Starts the service for Google sign-in checked against `provider`'s keys; resolves
 * { url, log, requests, storedVault, halt, start, saveDatabase, restoreDatabase, stop }.
 */
export async function startCloudService({ clientId, provider }) {
  const data = makeTempDir("orvane-e2e-cloud-");
  // Every run's output, one after the other: a line per request ("127.0.0.1 GET /vault 304").
  let log = "";
  let port = 0;
  let child = null;
  let exited = null;

  async function run() {
    const from = log.length;
    child = spawn(
      serviceBinary,
      ["--data", data, "--listen", `127.0.0.1:${port}`, "--google-client-id", clientId, "--google-jwks-url", provider.jwksUrl, "--google-issuers", provider.issuer],
      { stdio: ["ignore", "ignore", "pipe"] },
    );
    const running = child;
    running.stderr.on("data", (d) => (log += d));
    exited = new Promise((resolve) => running.once("exit", resolve));
    port = Number(
      await waitFor(() => {
        if (running.exitCode !== null) throw new Error(`orvane-cloud ended: ${log.slice(from)}`);
        return /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(log.slice(from))?.[1];
      }, { timeout: 15000, what: "orvane-cloud to listen" }),
    );
  }

  const running = () => child !== null && child.exitCode === null && child.signalCode === null;
  // SIGTERM lets the service finish with the connections it has; SIGKILL is a server that goes
  // down at once, and SQLite's write-ahead log still holds every write it answered.
  async function end(signal) {
    if (running()) {
      child.kill(signal);
      await exited;
    }
  }

  await run();
  const url = `http://127.0.0.1:${port}`;
  return {
    url,
    log: () => log,
    /** The requests logged since `from` (a length of log()), as { method, path, status }. */
    requests(from = 0) {
      return [...log.slice(from).matchAll(/^\S+ (GET|PUT|POST|DELETE) (\S+) (\d{3})$/gm)].map(([, method, path, status]) => ({
        method,
        path,
        status: Number(status),
      }));
    },
    /** Signs in as a device of its own and returns the stored vault: { status, version, updatedBy, body }. */
    async storedVault(who) {
      const session = await fetch(`${url}/auth/google`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ deviceName: "e2e-observer", idToken: provider.idTokenFor(who) }),
      });
      if (!session.ok) throw new Error(`observer sign-in: ${session.status} ${await session.text()}`);
      const { token } = await session.json();
      const answer = await fetch(`${url}/vault`, { headers: { Authorization: `Bearer ${token}` } });
      const body = Buffer.from(await answer.arrayBuffer());
      await fetch(`${url}/auth/signout`, { method: "POST", headers: { Authorization: `Bearer ${token}` } });
      return {
        status: answer.status,
        version: Number((answer.headers.get("x-vault-version") ?? "0").replaceAll('"', "")),
        updatedBy: readUpdatedBy(answer.headers.get("x-vault-updated-by") ?? ""),
        body,
      };
    },
    /** Ends the process at once and keeps its folder: requests meet a closed port until start(). */
    halt: () => end("SIGKILL"),
    /** Starts it again on the same port with the same folder. */
    async start() {
      if (!running()) await run();
    },
    /** Copies the database files into `folder`; only while halted, when nothing writes to them. */
    saveDatabase(folder) {
      if (running()) throw new Error("the database is copied while the service is halted");
      mkdirSync(folder, { recursive: true });
      for (const name of databaseFiles(folder)) rmSync(path.join(folder, name));
      for (const name of databaseFiles(data)) copyFileSync(path.join(data, name), path.join(folder, name));
    },
    /** Puts the files saveDatabase() copied back in place of the current ones; only while halted. */
    restoreDatabase(folder) {
      if (running()) throw new Error("the database is restored while the service is halted");
      for (const name of databaseFiles(data)) rmSync(path.join(data, name));
      for (const name of databaseFiles(folder)) copyFileSync(path.join(folder, name), path.join(data, name));
    },
    async stop() {
      await end("SIGTERM");
      rmSync(data, { recursive: true, force: true });
    },
  };
}
