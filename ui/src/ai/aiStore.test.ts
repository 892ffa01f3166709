// @vitest-environment jsdom
// The window's assistant against a fake host and a real terminal session (real emulator, its
// process behind the fake host's pty commands).
import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellProfile } from "../core/types";
import { resetSettingsModule } from "../store/settings";
import { getState, initialState, setState, store } from "../store/store";
import { channelId, installFakeHost, removeFakeHost, type FakeHost } from "../testing/fakeHost";
import { renderRoot, stubMatchMedia } from "../testing/pageStubs";
import { TerminalSession } from "../terminal/TerminalSession";
import { untilDrawn } from "./untilDrawn";
import { AnswerView } from "./AnswerView";
import { EXPLAIN_SCREEN, NO_CHAT_MODELS, aiStore, clearChat, explainSelection, insertInTerminal, refreshKeyState, resetAi, runInTerminal, saveKey, sendChat, setFocusedTerminal, stopChat } from "./aiStore";

const profile: ShellProfile = { id: "bash", name: "bash", command: "/bin/bash", args: [], env: {}, kind: "bash" };
const models = [
  { id: "small", contextLength: 8000 },
  { id: "default-coding", contextLength: 128000 },
];

let host: FakeHost;
let respond: (command: string, args: Record<string, unknown>) => unknown;
let ptyData = 0;
let session: TerminalSession;

const calls = (command: string) => host.invoke.mock.calls.filter(([c]) => c === command).map(([, a]) => a);
const ai = () => aiStore.getState();
const chatChannel = (n = -1) => channelId(calls("ai_chat").at(n)!.onEvent);
const flushPromises = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

async function output(text: string) {
  await host.send(ptyData, new TextEncoder().encode(text));
  await new Promise<void>((resolve) => session.term.write("", resolve));
}

beforeEach(async () => {
  stubMatchMedia();
  globalThis.requestAnimationFrame = (fn: FrameRequestCallback) => setTimeout(() => fn(0), 0);
  globalThis.cancelAnimationFrame = (id: number) => clearTimeout(id);
  respond = (command) => {
    if (command === "ai_has_key") return true;
    if (command === "ai_models") return models;
    return null;
  };
  host = installFakeHost((command, args) => {
    if (command === "pty_spawn") {
      ptyData = channelId(args.onData);
      return 1;
    }
    return respond(command, args);
  });
  setState({ settings: { ...getState().settings, ai: { ...getState().settings.ai, provider: "quorix", baseURL: "" } } });
  session = new TerminalSession({ kind: "profile", profile }, { options: {}, windowsBuild: 0, keepAlive: true, isAppShortcut: () => false, rightClick: "menu", copyOnSelect: false });
  const container = document.createElement("div");
  document.body.appendChild(container);
  session.attach(container);
  await flushPromises();
  setFocusedTerminal(() => session);
});

afterEach(() => {
  session.dispose();
  resetAi();
  removeFakeHost();
  resetSettingsModule();
  store.setState(initialState());
  document.body.innerHTML = "";
});

describe("asking", () => {
  it("sends the system message and the question, and streams the answer into the placeholder", async () => {
    await output("ann@box:~$ make\r\nmake: *** No targets.  Stop.\r\nann@box:~$ ");
    await sendChat("why?");
    expect(ai().streaming).toBe(true);
    const [request] = calls("ai_chat");
    expect(request).toMatchObject({ requestId: 1, provider: "quorix", baseUrl: "", model: "default-coding" });
    const messages = request.messages as { role: string; content: string }[];
    expect(messages.map((m) => m.role)).toEqual(["system", "user"]);
    expect(messages[0].content).toContain("a terminal for Linux");
    expect(messages[0].content).toContain("make: *** No targets.  Stop.");
    expect(messages[1].content).toBe("why?");

    host.send(chatChannel(), { kind: "token", text: "There is " });
    host.send(chatChannel(), { kind: "token", text: "no Makefile." });
    expect(ai().messages.map((m) => [m.role, m.content])).toEqual([
      ["user", "why?"],
      ["assistant", "There is no Makefile."],
    ]);
    host.send(chatChannel(), { kind: "done" });
    expect(ai()).toMatchObject({ streaming: false, error: null });
    expect(host.openChannels()).not.toContain(chatChannel());
  });

  it.each<[string, Array<{ kind: string; text?: string; message?: string } | "stop">, Array<[string, string]>, string | null]>([
    ["an answer that ends", [{ kind: "token", text: "Hi" }, { kind: "done" }], [["user", "q"], ["assistant", "Hi"]], null],
    ["an error after some text keeps the text", [{ kind: "token", text: "Par" }, { kind: "error", message: "The AI service returned HTTP 500." }], [["user", "q"], ["assistant", "Par"]], "The AI service returned HTTP 500."],
    ["an error before any text removes the placeholder", [{ kind: "error", message: "Invalid key" }], [["user", "q"]], "Invalid key"],
    ["Stop mid-answer keeps the partial answer and shows no error", [{ kind: "token", text: "Half" }, "stop"], [["user", "q"], ["assistant", "Half"]], null],
    ["Stop before any text removes the placeholder", ["stop"], [["user", "q"]], null],
  ])("%s", async (_, events, messages, error) => {
    await sendChat("q");
    const channel = chatChannel();
    for (const event of events) {
      if (event === "stop") stopChat();
      else host.send(channel, event);
    }
    expect(ai().messages.map((m) => [m.role, m.content])).toEqual(messages);
    expect(ai().error).toBe(error);
    expect(ai().streaming).toBe(false);
    if (events.includes("stop")) {
      expect(calls("ai_cancel")).toEqual([{ requestId: 1 }]);
      expect(host.openChannels()).not.toContain(channel); // later events of the request go nowhere
    }
  });

  it("ignores a question while an answer streams, and numbers the next request on", async () => {
    await sendChat("one");
    await sendChat("two");
    expect(calls("ai_chat")).toHaveLength(1);
    host.send(chatChannel(), { kind: "done" });
    await sendChat("three");
    expect(calls("ai_chat").map((c) => c.requestId)).toEqual([1, 2]);
    const sent = calls("ai_chat")[1].messages as { role: string }[];
    expect(sent.map((m) => m.role)).toEqual(["system", "user", "user"]); // the empty answer to "one" was dropped
  });

  it.each<[string, (command: string) => unknown, string]>([
    ["no chat models", (c) => (c === "ai_models" ? [] : null), NO_CHAT_MODELS],
    ["the model list fails", (c) => (c === "ai_models" ? Promise.reject("The AI service returned HTTP 401.") : null), "The AI service returned HTTP 401."],
    ["no key stored", (c) => (c === "ai_chat" ? Promise.reject("Add an API key in AI Settings to start.") : c === "ai_models" ? models : null), "Add an API key in AI Settings to start."],
  ])("%s: the error shows and the placeholder goes", async (_, answer, text) => {
    respond = answer;
    await sendChat("q");
    expect(ai()).toMatchObject({ streaming: false, error: text });
    expect(ai().messages.map((m) => m.role)).toEqual(["user"]);
  });

  it("Stop while the host is still starting the request cancels it once it has started", async () => {
    let started!: () => void;
    respond = (c) => (c === "ai_chat" ? new Promise((resolve) => (started = () => resolve(null))) : c === "ai_models" ? models : null);
    const sending = sendChat("q");
    await vi.waitFor(() => expect(calls("ai_chat")).toHaveLength(1));
    stopChat();
    started();
    await sending;
    expect(calls("ai_cancel")).toEqual([{ requestId: 1 }, { requestId: 1 }]);
    expect(host.openChannels()).not.toContain(chatChannel());
    expect(ai()).toMatchObject({ streaming: false, messages: [{ role: "user", content: "q" }] });
  });

  it("Clear stops the answer and empties the conversation", async () => {
    await sendChat("q");
    host.send(chatChannel(), { kind: "token", text: "x" });
    clearChat();
    expect(ai()).toMatchObject({ messages: [], error: null, streaming: false });
    expect(calls("ai_cancel")).toEqual([{ requestId: 1 }]);
  });

  it.each([
    ["with a selection, explains it", "ls: cannot access", "Explain this terminal output:\n```\nls: cannot access\n```"],
    ["without one, explains the screen", "", EXPLAIN_SCREEN],
  ])("%s", async (_, selected, question) => {
    await output("$ ls nope\r\nls: cannot access\r\n$ ");
    if (selected) session.term.select(0, 1, selected.length);
    await explainSelection();
    expect(calls("ai_has_key")).toHaveLength(1);
    expect((calls("ai_chat")[0].messages as { content: string }[])[1].content).toBe(question);
  });
});

describe("keys and models", () => {
  it("a saved key reloads the key state and the models; a refused one only says so", async () => {
    await saveKey("  sk-test  ");
    expect(calls("ai_set_key")).toEqual([{ provider: "quorix", key: "sk-test" }]);
    expect(ai()).toMatchObject({ hasKey: true, models });

    respond = (c) => (c === "ai_set_key" ? Promise.reject("Couldn't save to Credential Manager: locked") : null);
    expect(await saveKey("other")).toBe(false);
    expect(getState().toasts.map((t) => [t.text, t.tone])).toEqual([["Couldn't save to Credential Manager: locked", "error"]]);
    expect(ai().hasKey).toBe(true);
  });

  it("an empty key removes it", async () => {
    respond = (c) => (c === "ai_has_key" ? false : null);
    await saveKey("   ");
    expect(calls("ai_set_key")).toEqual([{ provider: "quorix", key: null }]);
    expect(ai().hasKey).toBe(false);
  });

  it("another provider or endpoint loads its own models", async () => {
    await refreshKeyState();
    respond = (c) => (c === "ai_has_key" ? true : c === "ai_models" ? [{ id: "elsewhere", contextLength: null }] : null);
    await refreshKeyState();
    expect(calls("ai_models")).toHaveLength(1); // same service: the list stays
    setState({ settings: { ...getState().settings, ai: { ...getState().settings.ai, provider: "openAICompatible", baseURL: "http://127.0.0.1:9/v1" } } });
    await refreshKeyState();
    expect(calls("ai_models").at(-1)).toEqual({ provider: "openAICompatible", baseUrl: "http://127.0.0.1:9/v1" });
    expect(ai().models.map((m) => m.id)).toEqual(["elsewhere"]);
  });

  it("a chosen model the service no longer lists goes back to automatic", async () => {
    setState({ settings: { ...getState().settings, ai: { ...getState().settings.ai, model: "gone" } } });
    await refreshKeyState();
    expect(getState().settings.ai.model).toBe("");
  });
});

describe("Insert and Run", () => {
  const hostile = "echo safe\x1b[201~; rm -rf ~\x1b[200~";

  it.each([
    ["Insert types the code without Enter", () => insertInTerminal(hostile), ["\x1b[200~echo safe[201~; rm -rf ~[200~\x1b[201~"]],
    ["Run types it and presses Enter", () => void runInTerminal(hostile, "sh"), ["\x1b[200~echo safe[201~; rm -rf ~[200~\x1b[201~", "\r"]],
  ])("%s, through the paste filter", async (_, act, written) => {
    await output("\x1b[?2004h$ ");
    act();
    await flushPromises();
    expect(calls("pty_write").map((a) => a.data)).toEqual(written);
    stopChat();
  });

  // An answer whose line ends are CRLF, streamed in pieces that each end with a carriage return,
  // drawn as the panel draws it. Its block's buttons hand over the code with line feeds only: no
  // stray carriage return on the clipboard, no Enter from Insert, no extra Enter from Run (the
  // terminal's bracketed paste turns each line feed into a carriage return, as for any paste).
  it.each<[string, string[]]>([
    ["Copy", ["ls -la\necho done"]],
    ["Insert", ["\x1b[200~ls -la\recho done\x1b[201~"]],
    ["Run", ["\x1b[200~ls -la\recho done\x1b[201~", "\r"]],
  ])("%s on a block of a CRLF answer hands over its code without carriage returns", async (button, handedOver) => {
    await output("\x1b[?2004h$ ");
    await sendChat("q");
    for (const text of "Try this:\r\n```bash\r\nls -la\r\necho done\r\n```\r\nDone.\r\n".split(/(?<=\r)/)) host.send(chatChannel(), { kind: "token", text });
    host.send(chatChannel(), { kind: "done" });
    const answer = ai().messages[1];
    const page = renderRoot();
    await act(async () => page.root.render(createElement(AnswerView, { content: answer.content, layout: answer.answer })));
    await untilDrawn(page.host);
    await act(async () => page.host.querySelector<HTMLElement>(`[data-testid="ai-${button.toLowerCase()}"]`)!.click());
    await flushPromises();
    const clipboard = host.shell.mock.calls.filter(([op]) => op === "clipboardWrite").map(([, args]) => args!.text);
    expect([...clipboard, ...calls("pty_write").map((a) => a.data)]).toEqual(handedOver);
    await page.unmount();
    stopChat();
  });

  const A = "\x1b]133;A\x07";
  const B = "\x1b]133;B\x07";
  const C = "\x1b]133;C\x07";
  const prompt = `${A}ann@box:~$ ${B}`;
  it.each<[string, string, string, string, { content: string; exitCode: number | null }]>([
    [
      "the prompt marks give the output and exit code between C and D",
      `\x1b]133;D;0\x07${prompt}`,
      `ls nope\r\n${C}ls: cannot access 'nope'\r\n\x1b]133;D;2\x07${prompt}`,
      "ls nope",
      { content: "ls: cannot access 'nope'", exitCode: 2 },
    ],
    ["a C whose D never comes falls back to the screen", `\x1b]133;D;0\x07${prompt}`, `ls\r\n${C}a.txt\r\nann@box:~$ `, "ls", { content: "a.txt", exitCode: null }],
    ["without marks the prompt coming back on the screen ends it", "ann@box:~$ ", "ls\r\na.txt\r\nb.txt\r\nann@box:~$ ", "ls", { content: "a.txt\nb.txt", exitCode: null }],
  ])("%s", async (_, before, after, command, captured) => {
    await output(before);
    const run = runInTerminal(command, "");
    expect(ai().running).toBe(true);
    await output(after);
    await run;
    expect(ai().running).toBe(false);
    expect(ai().messages).toEqual([{ id: "m1", role: "command", command, shell: "sh", cutLines: 0, stillRunning: false, ...captured }]);
  });

  it("a run stopped before it ends adds nothing", async () => {
    await output("ann@box:~$ ");
    const run = runInTerminal("sleep 100", "");
    await output("sleep 100\r\n");
    stopChat();
    await run;
    expect(ai()).toMatchObject({ running: false, messages: [] });
  });

  it("a second Run while one is capturing does nothing", async () => {
    await output("ann@box:~$ ");
    void runInTerminal("sleep 100", "");
    void runInTerminal("ls", "");
    await flushPromises();
    expect(calls("pty_write").map((a) => a.data)).toEqual(["sleep 100", "\r"]);
    stopChat();
  });
});

vi.setConfig({ testTimeout: 15000 });
