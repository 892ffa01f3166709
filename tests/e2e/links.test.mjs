// Hyperlinks a program prints (OSC 8), as `ls --hyperlink` writes them: hovering shows where one
// leads, Ctrl+click opens it with the system's handler (a stand-in that only notes what it was
// given), a program is never run, and no dialog of the web engine ever shows.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { Key, Origin } from "selenium-webdriver";
import { startDisplay, launchApp, makeTempDir, waitFor } from "./harness.mjs";

let display;
let app;
let opener;

/** A default application for web pages, text files and folders that notes each address it gets. */
function fakeOpener() {
  const root = makeTempDir("orvane-e2e-opener-");
  const script = path.join(root, "e2e-opener");
  writeFileSync(script, `#!/bin/sh\necho "$1" >> "${root}/opened"\n`);
  chmodSync(script, 0o755);
  mkdirSync(path.join(root, "data/applications"), { recursive: true });
  mkdirSync(path.join(root, "config"), { recursive: true });
  const types = ["x-scheme-handler/http", "x-scheme-handler/https", "text/plain", "inode/directory"];
  writeFileSync(
    path.join(root, "data/applications/e2e-opener.desktop"),
    `[Desktop Entry]\nType=Application\nName=E2E opener\nExec=${script} %u\nMimeType=${types.join(";")};\nNoDisplay=true\n`,
  );
  writeFileSync(
    path.join(root, "config/mimeapps.list"),
    `[Default Applications]\n${types.map((t) => `${t}=e2e-opener.desktop`).join("\n")}\n`,
  );
  return {
    env: { XDG_DATA_HOME: path.join(root, "data"), XDG_CONFIG_HOME: path.join(root, "config") },
    opened: () =>
      existsSync(path.join(root, "opened"))
        ? readFileSync(path.join(root, "opened"), "utf8")
            .split("\n")
            .filter(Boolean)
            .map((uri) => (uri.startsWith("file://") ? decodeURIComponent(uri.slice(7)) : uri))
        : [],
  };
}

before(async () => {
  display = await startDisplay();
  opener = fakeOpener();
  app = await launchApp({ display: display.display, env: { ...opener.env, NO_AT_BRIDGE: "1" } });
  // Every dialog of the page is counted; none may show.
  await app.driver.executeScript(`
    window.__dialogs = [];
    for (const name of ["alert", "confirm", "prompt"]) {
      window[name] = (text) => { window.__dialogs.push(name + ": " + text); return name === "confirm" ? false : null; };
    }
    window.open = (url) => { window.__dialogs.push("open: " + url); return null; };`);
});

after(async () => {
  await app?.quit();
  display?.stop();
});

/** The middle of the first place `text` shows on the focused pane's screen, in page pixels. */
async function placeOf(text) {
  return waitFor(
    () =>
      app.driver.executeScript(
        `const want = arguments[0];
         const pane = document.querySelector('[data-session="' + window.__ORVANE_UI__.focused() + '"]');
         const rows = pane?.querySelector('.xterm-rows');
         if (!rows) return null;
         const walker = document.createTreeWalker(rows, NodeFilter.SHOW_TEXT);
         for (let node = walker.nextNode(); node; node = walker.nextNode()) {
           // The renderer writes spaces as no-break spaces.
           const at = node.data.replace(/\u00a0/g, " ").indexOf(want);
           if (at < 0) continue;
           const range = document.createRange();
           range.setStart(node, at);
           range.setEnd(node, at + want.length);
           const box = range.getBoundingClientRect();
           return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
         }
         return null;`,
        text,
      ),
    { what: `"${text}" on the screen` },
  );
}

async function hover(text) {
  const { x, y } = await placeOf(text);
  await app.driver.actions().move({ origin: Origin.VIEWPORT, x: x + 3, y }).move({ origin: Origin.VIEWPORT, x, y }).perform();
}

async function ctrlClick(text) {
  const { x, y } = await placeOf(text);
  await app.driver
    .actions()
    .move({ origin: Origin.VIEWPORT, x: x + 3, y })
    .move({ origin: Origin.VIEWPORT, x, y })
    .keyDown(Key.CONTROL)
    .press()
    .release()
    .keyUp(Key.CONTROL)
    .perform();
}

const tipText = () =>
  app.driver.executeScript(
    "const tip = document.querySelector('[data-testid=link-tip]'); return tip && !tip.hidden ? tip.textContent : null;",
  );
const toasts = () => app.driver.executeScript("return [...document.querySelectorAll('.toast')].map((t) => t.textContent)");
const dialogs = () => app.driver.executeScript("return window.__dialogs");

test("OSC 8 links show their target, open with Ctrl+click and never run a program or a dialog", async () => {
  await app.waitScreen(/[#$] ?$/, { what: "the first prompt" });
  const home = app.home;
  await app.typeInto(
    "cd ~ && printf 'notes\\n' > notes.txt && printf '#!/bin/sh\\ntouch ran\\n' > tool && chmod +x tool && clear && " +
      "ls --hyperlink=always notes.txt tool && " +
      "printf '\\033]8;;https://example.org/osc8\\033\\\\the docs\\033]8;;\\033\\\\ \\033]8;;javascript:alert(1)\\033\\\\a trap\\033]8;;\\033\\\\\\n'\n",
  );
  await app.waitScreen(/the docs a trap/, { what: "the links" });

  await hover("the docs");
  await waitFor(async () => (await tipText()) === "https://example.org/osc8\nCtrl+click to open", { what: "the web link's tooltip" });
  await hover("notes.txt");
  await waitFor(async () => (await tipText()) === `${home}/notes.txt\nCtrl+click to open`, { what: "the file's tooltip" });

  await ctrlClick("the docs");
  await ctrlClick("notes.txt");
  await ctrlClick("tool");
  // The system hands a local file to the application as its path.
  const wanted = ["https://example.org/osc8", `${home}/notes.txt`, home];
  await waitFor(() => wanted.every((uri) => opener.opened().includes(uri)), { what: `the opener to get ${wanted.join(", ")}` });
  assert.deepEqual(opener.opened().sort(), wanted.sort());
  await waitFor(async () => (await toasts()).some((t) => t.includes("its folder was opened instead")), { what: "the note about the program" });
  assert.equal(existsSync(path.join(home, "ran")), false, "the program did not run");

  await ctrlClick("a trap");
  await waitFor(async () => (await toasts()).some((t) => t.includes('Links to "javascript:" addresses aren\'t opened.')), {
    what: "the refusal",
  });
  assert.equal(opener.opened().length, 3);
  assert.deepEqual(await dialogs(), []);
});
