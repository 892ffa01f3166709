// The test build under sustained use: bridge calls back to back for a while, and a task whose
// reply comes back late. Both end with the host releasing the web engine's script values (a late
// reply can take the engine's script VM down with it), which runs the engine's own library code
// inside the sanitized program: any of the program's code the engine binds to must not run there.
import { test, before, after } from "node:test";
import { spawn } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import assert from "node:assert/strict";
import { startDisplay, launchApp, makeTempDir, sleep } from "./harness.mjs";

// How long the bridge is kept busy: past the point where the engine's collector has run several times.
const BUSY_FOR_MS = 15000;

let display;
let bus;
let app; // the app of the running test, closed by the next one or at the end

async function relaunch(env = {}) {
  await app?.quit();
  app = await launchApp({ display: display.display, env });
  return app;
}

// A private session bus on which the Secret Service can be started but never answers: its
// activation runs a program that connects and never takes the name, so every call to the
// service waits until the caller gives up.
async function startSilentSecretService() {
  const folder = makeTempDir("orvane-e2e-silent-bus-");
  const services = path.join(folder, "services");
  mkdirSync(services);
  writeFileSync(
    path.join(services, "org.freedesktop.secrets.service"),
    "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/usr/bin/dbus-monitor --session interface=none.none\n",
  );
  const config = path.join(folder, "bus.conf");
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
       "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
     <busconfig>
       <type>session</type>
       <listen>unix:dir=${folder}</listen>
       <servicedir>${services}</servicedir>
       <limit name="service_start_timeout">120000</limit>
       <policy context="default"><allow send_destination="*"/><allow own="*"/></policy>
     </busconfig>`,
  );
  const daemon = spawn("dbus-daemon", ["--config-file", config, "--nofork", "--nopidfile", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((resolve, reject) => {
    let text = "";
    daemon.stdout.on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.trim());
    });
    daemon.on("exit", (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    stop() {
      daemon.kill();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

before(async () => {
  display = await startDisplay();
});

after(async () => {
  await app?.quit();
  bus?.stop();
  display?.stop();
});

function assertAlive(pid) {
  assert.doesNotThrow(() => process.kill(pid, 0), "the app process has ended");
}

test("the app keeps answering through a long run of back-to-back bridge calls", async () => {
  await relaunch();
  const pid = app.appPid();
  assert.ok(pid, "the app's process id");
  // Each round trip runs a page-side batch of inline and task commands, so the bridge is never idle.
  const round = `const done = arguments[arguments.length - 1];
    (async () => {
      const calls = [];
      for (let i = 0; i < 20; i++) {
        calls.push(window.__ORVANE__.invoke("settings_load", {}));
        calls.push(window.__ORVANE__.invoke("app_info", {}));
      }
      const results = await Promise.allSettled(calls);
      return results.filter((r) => r.status === "rejected").map((r) => String(r.reason));
    })().then(done, (e) => done([String(e)]));`;
  const end = Date.now() + BUSY_FOR_MS;
  while (Date.now() < end) {
    assert.deepEqual(await app.driver.executeAsyncScript(round), []);
  }
  assertAlive(pid);
  const info = await app.invoke("app_info", {});
  assert.ok(info.ok?.version, JSON.stringify(info));
});

test("a task reply that arrives late reaches the page, and the app lives on", async () => {
  bus = await startSilentSecretService();
  await relaunch(bus.env);
  const pid = app.appPid();
  // Sealing the vault stores its key in the Secret Service, which never answers: the reply comes
  // only when the host gives up waiting for it.
  const reply = await app.invoke("vault_set_passphrase", { passphrase: "correct horse battery staple" });
  assert.match(reply.err ?? "", /did not answer in time/, JSON.stringify(reply));
  // Give the engine time to collect what the late reply left behind, then prove the page still talks.
  await sleep(3000);
  assertAlive(pid);
  const info = await app.invoke("app_info", {});
  assert.ok(info.ok?.version, JSON.stringify(info));
});
