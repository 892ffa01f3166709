// The window's assistant: its conversation and the operations the panel, the settings page and
// the shortcuts call. One store per window, apart from the window's UI store; it outlives the
// panel, so hiding the panel neither stops an answer nor clears the conversation.

import { createStore } from "zustand/vanilla";
import { useStore as useZustand } from "zustand";
import { desktopPlatform, errorText } from "../bridge";
import { sanitizePaste } from "../core/pasteFilter";
import { updateSettings } from "../store/settings";
import { getState } from "../store/store";
import { notify } from "../store/toasts";
import type { TerminalSession } from "../terminal/TerminalSession";
import { focusedSession, togglePanel } from "../workspace/workspace";
import { aiCancel, aiChat, aiHasKey, aiModels, aiSetKey, type AiModel } from "./aiCommands";
import { AnswerParser } from "./answerParser";
import { SCREEN_LINES, buildSystemPrompt, requestMessages, type ConversationEntry, type TerminalContext } from "./conversation";
import { preferredModel } from "./providers";
import { runAndCapture } from "./runCommand";

export const NO_CHAT_MODELS = "This API key has no chat models. Check its permissions.";
export const EXPLAIN_SCREEN = "Explain what is happening in my terminal right now, and point out any errors.";

export interface AiState {
  messages: ConversationEntry[];
  input: string;
  streaming: boolean;
  running: boolean;
  error: string | null;
  models: AiModel[];
  hasKey: boolean | null;
}

export function initialAiState(): AiState {
  return { messages: [], input: "", streaming: false, running: false, error: null, models: [], hasKey: null };
}

export const aiStore = createStore<AiState>()(() => initialAiState());

export function useAi<T>(selector: (state: AiState) => T): T {
  return useZustand(aiStore, selector);
}

const set = aiStore.setState;
const get = aiStore.getState;

// Module state of the window: request ids count from 1; events of any request but the current
// one are dropped; the capture of a run checks the stop flag at every poll.
let requestCounter = 0;
let currentRequest: number | null = null;
let closeStream: (() => void) | null = null;
let captureStopped = false;
let runCounter = 0;
let entryCounter = 0;
/** The provider and endpoint the loaded models belong to. */
let modelsFor = "";

let focused: () => TerminalSession | undefined = focusedSession;

/** Test hook: the terminal the assistant works on. */
export function setFocusedTerminal(source: () => TerminalSession | undefined): void {
  focused = source;
}

/** Test hook. */
export function resetAi(): void {
  closeStream?.();
  closeStream = null;
  requestCounter = 0;
  currentRequest = null;
  captureStopped = false;
  entryCounter = 0;
  focused = focusedSession;
  modelsFor = "";
  set(initialAiState(), true);
}

/** The composer's text. */
export function setInput(input: string): void {
  set({ input });
}

const nextId = () => `m${++entryCounter}`;
const ai = () => getState().settings.ai;

export async function refreshKeyState(): Promise<void> {
  const { provider, baseURL } = ai();
  // Models of another service are not this one's: they load again below.
  if (modelsFor !== `${provider}\n${baseURL}`) set({ models: [] });
  const hasKey = await aiHasKey(provider).then(
    (answer) => answer === true,
    () => false,
  );
  if (ai().provider !== provider) return; // changed while asking: the newer refresh answers
  set({ hasKey });
  if (hasKey && get().models.length === 0) await loadModels();
}

/** Loads the model list; resolves with the error text, or null on success. */
export async function loadModels(): Promise<string | null> {
  const { provider, baseURL } = ai();
  try {
    const models = await aiModels(provider, baseURL);
    modelsFor = `${provider}\n${baseURL}`;
    set({ models, error: null });
    const chosen = ai().model;
    if (chosen !== "" && !models.some((m) => m.id === chosen)) updateSettings((d) => void (d.ai.model = ""));
    return null;
  } catch (error) {
    const text = errorText(error);
    set({ models: [], error: text });
    return text;
  }
}

/** Stores the key (an empty one removes it); false when the keyring refused, which a toast says. */
export async function saveKey(text: string): Promise<boolean> {
  const key = text.trim();
  try {
    await aiSetKey(ai().provider, key === "" ? null : key);
  } catch (error) {
    notify(errorText(error), "error");
    return false;
  }
  set({ models: [] });
  await refreshKeyState();
  return true;
}

async function resolveModel(): Promise<string> {
  const chosen = ai().model;
  if (chosen !== "") return chosen;
  let models = get().models;
  if (models.length === 0) {
    const { provider, baseURL } = ai();
    models = await aiModels(provider, baseURL);
    set({ models });
  }
  const model = preferredModel(models, ai().provider);
  if (model === null) throw new Error(NO_CHAT_MODELS);
  return model;
}

/** What the system message says about a terminal session. */
export function terminalContext(s: TerminalSession | undefined): TerminalContext | null {
  if (!s) return null;
  return {
    kind: s.kind,
    shellName: s.shellName,
    cwd: s.cwd,
    screen: s.screenText(SCREEN_LINES),
    sshTarget: s.source.kind === "ssh" ? s.source.target : undefined,
  };
}

function finishRequest(id: number, placeholder: string, error: string | null): void {
  if (currentRequest !== id) return;
  currentRequest = null;
  closeStream = null;
  set((s) => ({
    messages: s.messages.filter((m) => m.id !== placeholder || m.content !== ""),
    streaming: false,
    error,
  }));
}

export async function sendChat(text: string): Promise<void> {
  if (get().streaming) return;
  const user: ConversationEntry = { id: nextId(), role: "user", content: text };
  const placeholder: ConversationEntry = { id: nextId(), role: "assistant", content: "" };
  const history = [...get().messages, user];
  set({ messages: [...history, placeholder], streaming: true, error: null });

  const settings = ai();
  const system = buildSystemPrompt(terminalContext(focused()), settings.includeTerminalOutput, desktopPlatform());
  const id = ++requestCounter;
  currentRequest = id;
  // Each piece of the answer is parsed once, as it arrives, not the whole answer again.
  const answer = new AnswerParser();
  try {
    const model = await resolveModel();
    if (currentRequest !== id) return;
    const stream = await aiChat(
      { requestId: id, provider: settings.provider, baseUrl: settings.baseURL, model, messages: requestMessages(system, history) },
      (event) => {
        if (currentRequest !== id) return;
        if (event.kind === "token") {
          answer.append(event.text);
          const layout = answer.layout();
          set((s) => ({ messages: s.messages.map((m) => (m.id === placeholder.id ? { ...m, content: m.content + event.text, answer: layout } : m)) }));
        } else {
          finishRequest(id, placeholder.id, event.kind === "error" ? event.message : null);
        }
      },
    );
    if (currentRequest === id) {
      closeStream = () => stream.close();
    } else {
      // Stopped while the host was starting it: the host's cancel came too early to find it.
      stream.close();
      aiCancel(id).catch(() => {});
    }
  } catch (error) {
    finishRequest(id, placeholder.id, errorText(error));
  }
}

export function stopChat(): void {
  if (currentRequest !== null) {
    const id = currentRequest;
    currentRequest = null;
    closeStream?.();
    closeStream = null;
    aiCancel(id).catch(() => {});
    set((s) => ({
      streaming: false,
      messages: s.messages.filter((m, i) => !(i === s.messages.length - 1 && m.role === "assistant" && m.content === "")),
    }));
  }
  captureStopped = true;
  set({ running: false });
}

export function clearChat(): void {
  stopChat();
  set({ messages: [], error: null });
}

/** Asks about the focused terminal's selection, or about its screen when nothing is selected. */
export async function explainSelection(): Promise<void> {
  if (get().hasKey === null) await refreshKeyState();
  if (get().hasKey !== true || !ai().enabled) return;
  const selection = focused()?.selection().trim() ?? "";
  await sendChat(selection !== "" ? `Explain this terminal output:\n\`\`\`\n${selection}\n\`\`\`` : EXPLAIN_SCREEN);
}

/** Types the code into the focused terminal without Enter (through the paste filter). */
export function insertInTerminal(code: string): void {
  focused()?.send(sanitizePaste(code));
}

function fenceLanguage(s: TerminalSession, language: string): string {
  if (language !== "") return language;
  if (s.kind === "powershell") return "powershell";
  if (s.kind === "cmd") return "cmd";
  return "sh";
}

/** Runs the code in the focused terminal and adds what it printed to the conversation. */
export async function runInTerminal(code: string, language: string): Promise<void> {
  const s = focused();
  if (!s || get().running) return;
  captureStopped = false;
  const run = ++runCounter;
  set({ running: true });
  const result = await runAndCapture(s, code, () => captureStopped || run !== runCounter);
  if (result === null) return;
  const entry: ConversationEntry = {
    id: nextId(),
    role: "command",
    content: result.output,
    command: code,
    shell: fenceLanguage(s, language),
    cutLines: result.cutLines,
    stillRunning: result.stillRunning,
    exitCode: result.exitCode,
  };
  set((st) => ({ messages: [...st.messages, entry], running: false }));
}

/** The explain action and menu entries: open the panel, then ask. */
export function explainInPanel(): void {
  if (!ai().enabled) return;
  togglePanel("ai", true);
  void explainSelection();
}
