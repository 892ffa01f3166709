// The assistant in the window, against a scripted OpenAI-style service on 127.0.0.1 and a real
// Secret Service: the provider and endpoint are chosen in the settings, the key is typed into the
// panel and lands in the keyring only, the models are listed, an answer streams in and can be
// stopped half-way, a suggested command runs in bash and its output and exit code come back into
// the conversation and go out with the next question, and a second window has a conversation of
// its own. Photographs go to build/screenshots/ai-*.png.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startDisplay, launchApp, waitFor, screenshot, pressChord, typeText, openSecondWindow } from "./harness.mjs";
import { startSecretService } from "./secret-service.mjs";
import { startAiService } from "./ai-service.mjs";

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../build/screenshots");
const KEY = "sk-e2e-0123456789abcdef";

let display;
let secrets;
let service;
let app;
let mainHandle;

before(async () => {
  mkdirSync(shots, { recursive: true });
  display = await startDisplay();
  secrets = await startSecretService();
  service = await startAiService({ key: KEY });
  app = await launchApp({ display: display.display, env: { ...secrets.env, NO_AT_BRIDGE: "1" } });
  // Something for `ls` to list in the shell's starting folder.
  for (const name of ["alpha.txt", "beta.txt"]) writeFileSync(path.join(app.home, name), "");
  mainHandle = await app.driver.getWindowHandle();
  await waitFor(async () => (await app.ui("state()")).tabs.length === 1, { what: "the first tab" });
  await app.waitScreen(/[#$] ?$/, { what: "the first prompt" });
});

after(async () => {
  await app?.quit();
  await service?.stop();
  await secrets?.stop();
  display?.stop();
});

const js = (code, ...args) => app.driver.executeScript(code, ...args);
const text = (selector) => js("return document.querySelector(arguments[0])?.textContent ?? null", selector);
const all = (selector) => js("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", selector);
const exists = (selector) => js("return !!document.querySelector(arguments[0])", selector);

async function shot(name) {
  await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));`);
  screenshot(display.display, path.join(shots, name));
}

async function click(selector) {
  const element = await waitFor(() => js("return document.querySelector(arguments[0])", selector), { what: selector });
  await element.click();
}

/** Chooses an option of a select the way React hears a user's choice. */
async function choose(selector, value) {
  await waitFor(() => exists(selector), { what: selector });
  await js(
    `const select = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, arguments[1]);
     select.dispatchEvent(new Event("change", { bubbles: true }));`,
    selector,
    value,
  );
}

async function typeIn(selector, typed, { replace = false } = {}) {
  await click(selector);
  await waitFor(() => js("return document.activeElement?.matches(arguments[0])", selector), { what: `focus in ${selector}` });
  if (replace) await js("document.activeElement.select()");
  await typeText(app.driver, typed);
}

/** The conversation as [kind, text] rows. */
const conversation = () =>
  js(`return [...document.querySelectorAll('[data-testid=ai-messages] > [data-testid]')]
        .filter((e) => e.dataset.testid !== 'ai-error')
        .map((e) => [e.dataset.testid, e.textContent])`);

async function ask(question) {
  await typeIn("[data-testid=ai-input]", `${question}\n`);
}

test("the key typed into the panel goes to the keyring, and the service's models are listed", async () => {
  await pressChord(app.driver, "Ctrl+Shift+I");
  await waitFor(() => exists("[data-testid=ai-key-entry]"), { what: "the key entry of a fresh install" });
  assert.match(await text("[data-testid=ai-key-entry] h3"), /^Connect Quorix$/);

  // This build has no address for the built-in provider: a key for it leads to the settings.
  await typeIn("[data-testid=ai-key-field]", "sk-quorix\n");
  await waitFor(async () => /^This build has no address for the Quorix service\. In AI Settings, choose the OpenAI-compatible provider/.test((await text("[data-testid=ai-error]")) ?? ""), {
    what: "the missing address explained",
  });
  await shot("ai-no-address.png");
  // The service is the user's own: provider and endpoint are chosen in the settings.
  await click("[data-testid=ai-error-settings]");
  await waitFor(async () => (await js("return document.querySelector('[data-testid=settings-dialog]')?.dataset.page")) === "ai", { what: "the AI page" });
  await choose("[data-testid=settings-ai-provider]", "openAICompatible");
  await typeIn("[data-testid=settings-ai-endpoint]", service.baseUrl, { replace: true });
  await waitFor(async () => (await app.ui("settings()")).ai.baseURL === service.baseUrl, { what: "the endpoint setting" });
  await shot("ai-settings.png");
  await pressChord(app.driver, "Escape");
  await waitFor(async () => !(await exists("[data-testid=dialog]")), { what: "the settings to close" });

  await waitFor(async () => (await text("[data-testid=ai-key-entry] h3")) === "Connect OpenAI-compatible", { what: "the key entry for the new provider" });
  await typeIn("[data-testid=ai-key-field]", `${KEY}\n`);
  await waitFor(() => exists("[data-testid=ai-input]"), { what: "the composer once the key is stored" });
  await waitFor(async () => (await all("[data-testid=ai-model] option")).length === 3, { what: "the model list" });
  assert.deepEqual(await all("[data-testid=ai-model] option"), ["Automatic (gpt-e2e)", "gpt-e2e", "other-model"]);

  assert.deepEqual(await app.invoke("ai_has_key", { provider: "openAICompatible" }), { ok: true });
  const settingsFile = readFileSync(path.join(app.dataDir, "settings.json"), "utf8");
  const storage = await js("return JSON.stringify(Object.entries(localStorage))");
  for (const key of [KEY, "sk-quorix"]) {
    assert.ok(!settingsFile.includes(key), "the key is not in the settings file");
    assert.ok(!storage.includes(key), "nor in the page's storage");
  }
  assert.equal(await js("return document.querySelector('[data-testid=ai-key-field]')"), null);
});

test("an answer streams in with its code blocks, and the question carried the terminal's screen", async () => {
  await click("[data-testid=pane]");
  await app.typeInto("echo marker-$((6*7))\n");
  await app.waitScreen(/marker-42\n.*[#$] ?$/s, { what: "the marker in the terminal" });

  service.reply({
    tokens: ["Here are ", "your files — **two** ways:\n", "```bash\nls\n```\n", "And a failing one:\n", "```bash\nls /no-such-folder\n```\n", "שלום! זו שורה בעברית."],
    pieceBytes: 5,
  });
  await ask("What is in this folder?");
  await waitFor(async () => (await all("[data-testid=ai-code]")).length === 2 && (await exists("[data-testid=ai-send]")), {
    what: "the streamed answer to end",
  });
  const [request] = service.requests;
  assert.equal(request.model, "gpt-e2e");
  assert.equal(request.stream, true);
  assert.deepEqual(request.messages.map((m) => m.role), ["system", "user"]);
  assert.match(request.messages[0].content, /a terminal for Linux/);
  assert.match(request.messages[0].content, /marker-42/);
  assert.equal(request.messages[1].content, "What is in this folder?");
  assert.deepEqual(await all("[data-testid=ai-code] pre"), ["ls", "ls /no-such-folder"]);
  assert.equal(await text("[data-testid=ai-answer] strong"), "two");
  assert.equal(await js("return [...document.querySelectorAll('[data-testid=ai-answer] p')].at(-1).dir"), "rtl");
  await shot("ai-answer.png");
});

test("Stop ends the answer at once, keeps what came and drops the request", async () => {
  service.reply({ tokens: ["Counting: one, ", "two, ", "three, ", "four."], holdAfter: 2 });
  const before = service.closedEarly();
  await ask("Count to four");
  await waitFor(async () => (await conversation()).at(-1)?.[1] === "Counting: one, two,", { what: "the first part of the answer" });
  await click("[data-testid=ai-stop]");
  await waitFor(() => exists("[data-testid=ai-send]"), { what: "the send button back" });
  await waitFor(() => service.closedEarly() > before, { what: "the service to see the request dropped" });
  service.release();
  assert.deepEqual((await conversation()).slice(-2), [
    ["ai-user", "Count to four"],
    ["ai-answer", "Counting: one, two,"],
  ]);
  assert.equal(await exists("[data-testid=ai-error]"), false);
});

test("Run types the suggestion into bash and brings its output and exit code back", async () => {
  const runButtons = () => app.driver.executeScript("return [...document.querySelectorAll('[data-testid=ai-run]')]");
  await (await runButtons())[0].click();
  await waitFor(async () => (await all("[data-testid=ai-command]")).length === 1, { what: "the captured run of ls" });
  const [ls] = await js("return [...document.querySelectorAll('[data-testid=ai-command]')].map((e) => ({ head: e.querySelector('.ai-command-head').textContent, output: e.querySelector('.ai-command-output').textContent, code: e.querySelector('[data-testid=ai-exit-code]')?.textContent }))");
  assert.deepEqual(ls, { head: "❯ ls", output: "alpha.txt  beta.txt", code: "Exit code 0" });

  await (await runButtons())[1].click();
  await waitFor(async () => (await all("[data-testid=ai-command]")).length === 2, { what: "the captured run of the failing ls" });
  const failing = await js("const e = [...document.querySelectorAll('[data-testid=ai-command]')].at(-1); return [e.querySelector('.ai-command-output').textContent, e.querySelector('[data-testid=ai-exit-code]').textContent]");
  assert.match(failing[0], /^ls: cannot access '\/no-such-folder': No such file or directory$/);
  assert.equal(failing[1], "Exit code 2");
  await app.waitScreen(/No such file or directory\n.*[#$] ?$/s, { what: "the run on the terminal itself" });
  await shot("ai-run.png");

  service.reply({ tokens: ["The folder has two text files."] });
  await ask("And now?");
  await waitFor(() => service.requests.length === 3, { what: "the next question" });
  const sent = service.requests[2].messages;
  assert.deepEqual(sent.map((m) => m.role), ["system", "user", "assistant", "user", "assistant", "user", "user", "user"]);
  assert.equal(sent[5].content, "I ran this command:\n```bash\nls\n```\nOutput (exit code 0):\n```\nalpha.txt  beta.txt\n```");
  assert.match(sent[6].content, /^I ran this command:\n```bash\nls \/no-such-folder\n```\nOutput \(exit code 2\):\n```\nls: cannot access/);
  await waitFor(() => exists("[data-testid=ai-send]"), { what: "the answer to end" });

  // A conversation taller than the panel scrolls; the captured runs keep their height.
  service.reply({ tokens: Array.from({ length: 60 }, (_, i) => `Line ${i + 1} of a long answer.\n\n`) });
  await ask("Tell me more");
  await waitFor(() => service.requests.length === 4, { what: "the long question" });
  await waitFor(() => exists("[data-testid=ai-send]"), { what: "the long answer to end" });
  const layout = await js(`const list = document.querySelector('[data-testid=ai-messages]');
    return { overflowing: list.scrollHeight > list.clientHeight + 100,
      runs: [...list.querySelectorAll('[data-testid=ai-command]')].map((e) => {
        const output = e.querySelector('.ai-command-output');
        return { height: Math.round(e.getBoundingClientRect().height), needs: e.scrollHeight, output: Math.round(output.getBoundingClientRect().height) };
      }) }`);
  assert.equal(layout.overflowing, true, "the conversation is taller than the panel");
  for (const run of layout.runs) {
    assert.ok(run.height + 1 >= run.needs, `a captured run shows all of itself: ${JSON.stringify(run)}`);
    assert.ok(run.output >= 16, `its output keeps at least a line: ${JSON.stringify(run)}`);
  }
  await js("document.querySelector('[data-testid=ai-command]').scrollIntoView()");
  await shot("ai-run-long-conversation.png");
});

test("a second window has a conversation of its own", async () => {
  const mainRows = (await conversation()).length;
  const second = await openSecondWindow(app);
  await app.driver.switchTo().window(second);
  try {
    // The panel's setting is shared: the new window shows it too, with nothing asked yet.
    await waitFor(() => exists("[data-testid=ai-input]"), { what: "the panel in the second window" });
    assert.equal(await text(".ai-empty h3"), "Ask anything about your terminal.");
    service.reply({ tokens: ["Only here."] });
    await ask("Which window is this?");
    let seen = null;
    await waitFor(async () => JSON.stringify((seen = await conversation())) === JSON.stringify([["ai-user", "Which window is this?"], ["ai-answer", "Only here."]]), {
      what: "the second window's own answer",
    }).catch((error) => {
      throw new Error(`${error.message}; the conversation reads ${JSON.stringify(seen)}`);
    });
    assert.equal(service.requests.at(-1).messages.length, 2, "the second window sent only its own question");
  } finally {
    await app.driver.switchTo().window(mainHandle);
  }
  assert.equal((await conversation()).length, mainRows, "the first window's conversation did not change");
});

test("the pane menu explains the screen", async () => {
  service.reply({ tokens: ["The last command failed: the folder does not exist."] });
  const pane = await app.driver.executeScript("return document.querySelector('[data-testid=pane]')");
  await app.driver.actions().contextClick(pane).perform();
  await waitFor(() => exists("[data-testid=pane-menu-explain]"), { what: "the pane menu" });
  assert.match(await text("[data-testid=pane-menu-explain]"), /^Explain the screen with AICtrl\+Shift\+E$/);
  const asked = service.requests.length;
  await click("[data-testid=pane-menu-explain]");
  await waitFor(() => service.requests.length === asked + 1, { what: "the explain request" });
  const sent = service.requests[asked].messages;
  assert.equal(sent.at(-1).content, "Explain what is happening in my terminal right now, and point out any errors.");
  assert.match(sent[0].content, /No such file or directory/);
  await waitFor(async () => (await conversation()).at(-1)?.[1] === "The last command failed: the folder does not exist.", { what: "the explanation" });
});
