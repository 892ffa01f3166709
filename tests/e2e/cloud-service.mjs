// orvane-cloud, the real sync service, on 127.0.0.1 with a SQLite file in a throw-away folder, and
// a device of the test's own that reads the stored vault the way a PC does.
import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { makeTempDir, waitFor } from "./harness.mjs";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const serviceBinary = process.env.ORVANE_CLOUD_BIN ?? path.join(path.dirname(process.env.ORVANE_BIN ?? path.join(repo, "build/test/bin/orvane")), "orvane-cloud");

/** The uploading device's name: plain, or UTF-8'' and percent escapes. */
function readUpdatedBy(value) {
  return value.startsWith("UTF-8''") ? decodeURIComponent(value.slice(7)) : value;
}

/** Starts the service for Google sign-in checked against `provider`'s keys; resolves { url, get, stop }. */
export async function startCloudService({ clientId, provider }) {
  const data = makeTempDir("orvane-e2e-cloud-");
  const child = spawn(
    serviceBinary,
    ["--data", data, "--listen", "127.0.0.1:0", "--google-client-id", clientId, "--google-jwks-url", provider.jwksUrl, "--google-issuers", provider.issuer],
    { stdio: ["ignore", "ignore", "pipe"] },
  );
  let log = "";
  child.stderr.on("data", (d) => (log += d));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const port = await waitFor(() => {
    if (child.exitCode !== null) throw new Error(`orvane-cloud ended: ${log}`);
    return /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(log)?.[1];
  }, { timeout: 15000, what: "orvane-cloud to listen" });
  const url = `http://127.0.0.1:${port}`;
  return {
    url,
    log: () => log,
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
    async stop() {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await exited;
      }
      rmSync(data, { recursive: true, force: true });
    },
  };
}
