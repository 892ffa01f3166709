// Self-update end to end: a tarball-style install of the program in a temporary folder, a feed on
// 127.0.0.1 offering a newer build signed with a throw-away minisign key (by scripts/release.sh),
// the scheduled check showing the pill, the dialog with the release notes, a forged signature
// refused, "Check now" finding the real release, the download moving, "Restart and update"
// replacing the program, and the program started again reporting the new version. The pill and dialog states are photographed into build/screenshots/update-*.png.
//
// The newer program is $ORVANE_NEWER_BIN reporting $ORVANE_NEWER_VERSION (the same source built with
// a higher ORVANE_VERSION); by default it is a copy of the test build whose recorded version is
// raised by one in place.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, copyFileSync, createReadStream, existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, statSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startDisplay, launchApp, waitFor, screenshot, makeTempDir, windowsTitled, clickInWindow, pressChord, appBinary } from "./harness.mjs";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const shots = path.join(repo, "build/screenshots");
// The last note is right-to-left and has a word longer than the dialog is wide.
const RTL_NOTE = `שיפורים בחלון ההגדרות ${"ארוך".repeat(40)} ובמסוף`;
const NOTES = `- Tabs open faster\n* Fewer surprises when pasting\n\n• <b>Markup</b> stays text\n- ${RTL_NOTE}`;

let display;
let app;
let feed;
let work;
let installed; // the program inside the unpacked tarball
let newerVersion;
let newerFile;
let appPid = null;
const feedLog = [];
// What the feed offers: the release as published, or the same with a signature by another key.
let offered = "forged";
const feeds = {};

const sha256 = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");
const run = (command, args, options = {}) => {
  const r = spawnSync(command, args, { encoding: "utf8", ...options });
  assert.equal(r.status, 0, `${command} ${args.join(" ")}: ${r.stderr}`);
  return r.stdout;
};

/** The running version with its last number raised by one (same length while it stays below 9). */
function raised(version) {
  const m = /^(\d+\.\d+\.)(\d)$/.exec(version);
  assert.ok(m && m[2] !== "9", `can't raise ${version} in place; set ORVANE_NEWER_BIN`);
  return m[1] + String(Number(m[2]) + 1);
}

/** A copy of `program` whose recorded version reads `to` instead of `from`. */
function withVersion(program, from, to, out) {
  const bytes = readFileSync(program);
  const needle = Buffer.from(`${from}\0`);
  const at = bytes.indexOf(needle);
  assert.ok(at >= 0 && bytes.indexOf(needle, at + 1) < 0, `the version ${from} is not recorded once in ${program}`);
  bytes.write(to, at, "latin1");
  writeFileSync(out, bytes, { mode: 0o755 });
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  work = makeTempDir("orvane-e2e-update-");
  // The installed copy: the tarball's layout, in a folder the user owns.
  const folder = path.join(work, "orvane-linux", "lib", "orvane");
  mkdirSync(folder, { recursive: true });
  installed = path.join(folder, "orvane");
  copyFileSync(appBinary, installed);
  chmodSync(installed, 0o755);

  // The feed: 204 for the newest version, the release's feed.json for older ones; the download
  // is paced so that its progress can be seen.
  feed = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    feedLog.push(url.pathname + url.search);
    if (url.pathname === "/feed/linux.php") {
      if (url.searchParams.get("version") === newerVersion) {
        res.writeHead(204).end();
        return;
      }
      res.writeHead(200, { "Content-Type": "application/json" }).end(feeds[offered]);
      return;
    }
    if (url.pathname === `/dl/${path.basename(newerFile ?? "")}`) {
      res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": statSync(newerFile).size });
      const stream = createReadStream(newerFile, { highWaterMark: 512 * 1024 });
      stream.on("data", (chunk) => {
        stream.pause();
        res.write(chunk, () => setTimeout(() => stream.resume(), 20));
      });
      stream.on("end", () => res.end());
      return;
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => feed.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${feed.address().port}`;

  display = await startDisplay();
  // Each shell the program starts writes the program's version into HOME/versions.
  const home = makeTempDir("orvane-e2e-home-");
  const record = 'printf "%s\\n" "$TERM_PROGRAM_VERSION" >> "$HOME/versions"\n';
  writeFileSync(path.join(home, ".bashrc"), record);
  writeFileSync(path.join(home, ".bash_profile"), record);
  run("minisign", ["-G", "-W", "-p", path.join(work, "test.pub"), "-s", path.join(work, "test.key")]);
  app = await launchApp({
    display: display.display,
    home,
    binary: installed,
    env: { ORVANE_UPDATE_URL: `${base}/feed`, ORVANE_UPDATE_KEY: readFileSync(path.join(work, "test.pub")).toString("base64") },
  });
  appPid = app.appPid();
  const info = (await app.invoke("app_info")).ok;
  assert.equal(info.automaticUpdates, true, "a copy outside /usr updates itself");

  // The newer release, signed and described by the release script.
  let newer = process.env.ORVANE_NEWER_BIN;
  newerVersion = newer ? process.env.ORVANE_NEWER_VERSION : raised(info.version);
  assert.ok(newerVersion, "ORVANE_NEWER_BIN needs ORVANE_NEWER_VERSION, the version it reports");
  if (!newer) {
    newer = path.join(work, "newer-orvane");
    withVersion(appBinary, info.version, newerVersion, newer);
  }
  writeFileSync(path.join(work, "notes.txt"), NOTES);
  run(path.join(repo, "scripts/release.sh"), [
    "--key", path.join(work, "test.key"), "--version", newerVersion, "--notes", path.join(work, "notes.txt"),
    "--download-url", `${base}/dl`, "--program", newer, "--out", path.join(work, "release"),
  ]);
  newerFile = path.join(work, "release", readdirSync(path.join(work, "release")).find((f) => /^orvane-.*-linux-[^.]+$/.test(f)));
  feeds.published = readFileSync(path.join(work, "release", "feed.json"), "utf8");
  // The same offer signed by someone else's key.
  run("minisign", ["-G", "-W", "-p", path.join(work, "other.pub"), "-s", path.join(work, "other.key")]);
  run("minisign", ["-S", "-s", path.join(work, "other.key"), "-m", newerFile, "-x", path.join(work, "forged.minisig")]);
  feeds.forged = JSON.stringify({ ...JSON.parse(feeds.published), signature: readFileSync(path.join(work, "forged.minisig"), "utf8") });
});

after(async () => {
  await app?.quit();
  // The program started again is no longer the WebDriver session's: end it here.
  if (appPid) spawnSync("kill", ["-KILL", String(appPid)]);
  display?.stop();
  feed?.close();
  if (work) spawnSync("rm", ["-rf", work]);
});

const js = (code, ...args) => app.driver.executeScript(code, ...args);
const pill = () => js("const p = document.querySelector('[data-testid=update-pill]'); return p ? { state: p.dataset.state, text: p.textContent } : null;");
async function shot(name) {
  await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));`);
  screenshot(display.display, path.join(shots, name));
}

/** Opens the settings at General and gives the Updates card's line. */
async function updatesLine() {
  if (!(await js("return !!document.querySelector('[data-testid=updates-card]')"))) await pressChord(app.driver, "Ctrl+,");
  return waitFor(() => js("return document.querySelector('[data-testid=updates-line]')?.textContent ?? null"), { what: "the Updates card" });
}
async function closeSettings() {
  await pressChord(app.driver, "Escape");
  await waitFor(async () => !(await js("return !!document.querySelector('[data-testid=updates-card]')")), { what: "the settings to close" });
}
const dialogShown = () => js("return !!document.querySelector('[data-testid=update-dialog]')");
/** "Restart and update", and OK in the question that follows (one tab is open); OK sits right of Cancel. */
async function restartAndUpdate() {
  await js("document.querySelector('[data-testid=update-install]').click()");
  const question = await waitFor(() => windowsTitled(display.display, "Install update")[0], { what: "the confirmation" });
  clickInWindow(display.display, question, 0.75, 0.85);
  await waitFor(() => windowsTitled(display.display, "Install update").length === 0, { what: "the confirmation to go" });
}

test("a forged update is refused; the real one is found again, installed and started", async () => {
  await app.waitScreen(/[#$] ?$/, { what: "the first prompt" });
  const versionsFile = path.join(app.home, "versions");
  const before = readFileSync(versionsFile, "utf8").trim().split("\n");
  assert.ok(!before.includes(newerVersion), `the first shell ran under ${before}`);
  const original = sha256(installed);
  const running = (await app.invoke("app_info")).ok.version;

  // The schedule's first check comes 20 s after the window starts.
  const available = await waitFor(async () => ((await pill())?.state === "available" ? pill() : null), { timeout: 60000, what: "the update pill" });
  assert.equal(available.text, ` Update ${newerVersion}`);
  assert.ok(feedLog.some((q) => q.startsWith("/feed/linux.php?version=") && q.includes("&arch=")), feedLog.join(", "));
  await shot("update-pill-available.png");

  await js("document.querySelector('[data-testid=update-pill]').click()");
  await waitFor(dialogShown, { what: "the update dialog" });
  const notes = await js("return [...document.querySelectorAll('[data-testid=update-notes] li')].map((li) => li.textContent)");
  assert.deepEqual(notes, ["Tabs open faster", "Fewer surprises when pasting", "<b>Markup</b> stays text", RTL_NOTE]);
  // Each note wraps inside the box in its own direction; nothing runs out sideways.
  const box = await js(`const list = document.querySelector('[data-testid=update-notes]');
    const box = list.getBoundingClientRect();
    return { scroll: list.scrollWidth, width: list.clientWidth,
      items: [...list.querySelectorAll('li')].map((li) => { const r = li.getBoundingClientRect(); return { direction: getComputedStyle(li).direction, align: getComputedStyle(li).textAlign, inside: r.left >= box.left - 1 && r.right <= box.right + 1 }; }) }`);
  assert.ok(box.scroll <= box.width, `the notes fit their box: ${JSON.stringify(box)}`);
  assert.deepEqual(box.items.map((i) => i.direction), ["ltr", "ltr", "ltr", "rtl"]);
  assert.ok(box.items.every((i) => i.align === "start"), JSON.stringify(box.items));
  assert.ok(box.items.every((i) => i.inside), JSON.stringify(box.items));
  assert.match(await js("return document.querySelector('[data-testid=update-dialog]').textContent"), new RegExp(`Orvane ${newerVersion.replace(/\./g, "\\.")} is available`));
  await shot("update-dialog.png");

  // "Later" closes it; the Updates card tells what was found.
  await js("document.querySelector('[data-testid=update-later]').click()");
  await waitFor(async () => !(await dialogShown()), { what: "the dialog to close" });
  assert.equal(await updatesLine(), `Version ${running} · Orvane ${newerVersion} is available.`);
  assert.equal(await js("return document.querySelector('[data-testid=updates-mode]').value"), "check");
  await shot("update-card.png");
  await closeSettings();

  // The offer's signature is not by the built-in key: the download is refused, the pill goes,
  // and the program and its folder stay as they were.
  await js("document.querySelector('[data-testid=update-pill]').click()");
  await waitFor(dialogShown, { what: "the dialog again" });
  await restartAndUpdate();
  await waitFor(async () => (await pill()) === null, { timeout: 60000, what: "the pill to go after the refusal" });
  assert.equal(await updatesLine(), `Version ${running} · The update didn't download: The update was signed with another key.`);
  await shot("update-refused.png");
  assert.equal(sha256(installed), original, "the program is untouched");
  assert.deepEqual(readdirSync(path.dirname(installed)), ["orvane"], "nothing left beside the program");

  // The feed now offers the release as published; "Check now" finds it and opens the dialog.
  offered = "published";
  await js("document.querySelector('[data-testid=updates-check-now]').click()");
  await waitFor(dialogShown, { what: "the dialog after Check now" });
  await restartAndUpdate();

  // The download moves: the pill shows at least two different percentages on its way.
  const percents = new Set();
  let photographed = false;
  await waitFor(
    async () => {
      const p = await pill().catch(() => null);
      if (p?.state === "downloading" && /^\d+%$/.test(p.text)) {
        percents.add(p.text);
        if (!photographed && percents.size >= 2) {
          photographed = true;
          await shot("update-downloading.png");
        }
      }
      return percents.size >= 2;
    },
    { timeout: 60000, interval: 50, what: "the download's progress" },
  );

  // The program is replaced and started again: its first shell runs under the new version.
  await waitFor(() => existsSync(versionsFile) && readFileSync(versionsFile, "utf8").split("\n").includes(newerVersion), {
    timeout: 90000,
    what: `a shell of the program started again reporting ${newerVersion}`,
  });
  assert.equal(sha256(installed), sha256(newerFile), "the installed program is the release's");
  assert.deepEqual(readdirSync(path.dirname(installed)), ["orvane"], "nothing left beside the program");
  assert.equal(readlinkSync(`/proc/${appPid}/exe`), installed, "the same process runs the new program");
  screenshot(display.display, path.join(shots, "update-restarted.png"));
});
