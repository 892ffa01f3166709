// The assistant's side panel on the window's right: header, key entry or conversation, composer.

import { CircleAlert, Loader2, PanelRightClose, SendHorizontal, Settings, Sparkles, Square, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { desktopPlatform, openUrl } from "../bridge";
import { platformTexts } from "../core/platform";
import { shortcutKeys } from "../keymap";
import { updateSettings } from "../store/settings";
import { useApp } from "../store/store";
import { PanelGrip } from "../workspace/PanelGrip";
import { openSettings, takePanelFocus, togglePanel } from "../workspace/workspace";
import { AnswerView } from "./AnswerView";
import { textDirection } from "./answerText";
import { clearChat, explainSelection, refreshKeyState, saveKey, sendChat, setInput, stopChat, useAi } from "./aiStore";
import type { ConversationEntry } from "./conversation";
import { preferredModel, providerById } from "./providers";
import "./ai.css";

export const MIN_AI_WIDTH = 300;
export const MAX_AI_WIDTH = 900;
/** The composer grows with its text up to this height (px). */
const COMPOSER_MAX_PX = 160;

/** The width a drag asks for: from the pointer to the panel's right edge, within bounds. */
export function aiWidthAt(pointerX: number, panelRight: number): number {
  return Math.round(Math.min(MAX_AI_WIDTH, Math.max(MIN_AI_WIDTH, panelRight - pointerX)));
}

function ModelSelect() {
  const models = useAi((s) => s.models);
  const provider = useApp((s) => s.settings.ai.provider);
  const model = useApp((s) => s.settings.ai.model);
  const preferred = preferredModel(models, provider);
  return (
    <select
      className="field ai-model"
      title="The model used for answers"
      data-testid="ai-model"
      value={model}
      onChange={(event) => updateSettings((d) => void (d.ai.model = event.target.value))}
    >
      <option value="">{preferred ? `Automatic (${preferred})` : "Automatic"}</option>
      {models.map((m) => (
        <option key={m.id} value={m.id}>
          {m.id}
        </option>
      ))}
    </select>
  );
}

function KeyEntry() {
  const provider = providerById(useApp((s) => s.settings.ai.provider));
  const [key, setKey] = useState("");
  const [saving, setSaving] = useState(false);
  const save = async () => {
    if (key.trim() === "" || saving) return;
    setSaving(true);
    const typed = key;
    setKey("");
    await saveKey(typed);
    setSaving(false);
  };
  return (
    <div className="ai-key-entry" data-testid="ai-key-entry">
      <h3>Connect {provider.name}</h3>
      <p className="ai-muted">
        Orvane AI uses {provider.name}. Paste an API key to start. It's kept in {platformTexts(desktopPlatform()).passwordStore}.
      </p>
      <input
        className="field"
        type="password"
        placeholder="API key"
        autoFocus
        autoComplete="off"
        spellCheck={false}
        data-testid="ai-key-field"
        value={key}
        onChange={(event) => setKey(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") void save();
        }}
      />
      <div className="ai-key-buttons">
        {provider.keyURL && (
          <button type="button" className="button" onClick={() => void openUrl(provider.keyURL!).catch(() => {})}>
            Get a key
          </button>
        )}
        <button type="button" className="button primary" data-testid="ai-key-save" disabled={key.trim() === "" || saving} onClick={() => void save()}>
          {saving && <Loader2 size={14} className="spin" aria-hidden="true" />}
          Save
        </button>
      </div>
    </div>
  );
}

function CommandResult({ entry }: { entry: ConversationEntry }) {
  return (
    <div className="ai-command" data-testid="ai-command">
      <div className="ai-command-head" dir="ltr">❯ {entry.command}</div>
      {entry.content !== "" ? (
        <pre className="ai-command-output selectable" dir="ltr">{entry.content}</pre>
      ) : (
        <div className="ai-command-output ai-faint">(no output)</div>
      )}
      {typeof entry.exitCode === "number" && (
        <div className={`ai-command-note${entry.exitCode !== 0 ? " failed" : ""}`} data-testid="ai-exit-code">
          Exit code {entry.exitCode}
        </div>
      )}
      {(entry.cutLines ?? 0) > 0 && <div className="ai-command-note">The output was long: {entry.cutLines} lines were cut from the middle.</div>}
      {entry.stillRunning && <div className="ai-command-note">The command was still running; this is the output so far.</div>}
    </div>
  );
}

function Message({ entry, pending, onGrow }: { entry: ConversationEntry; pending: boolean; onGrow: () => void }) {
  if (entry.role === "user") {
    return (
      <div className="ai-user selectable" data-testid="ai-user" dir={textDirection(entry.content)}>
        {entry.content}
      </div>
    );
  }
  if (entry.role === "command") return <CommandResult entry={entry} />;
  if (pending && entry.content === "") {
    return (
      <div className="ai-typing" data-testid="ai-typing" aria-label="Answering">
        <span />
        <span />
        <span />
      </div>
    );
  }
  return <AnswerView content={entry.content} layout={entry.answer} onGrow={onGrow} />;
}

const SUGGESTIONS: ReadonlyArray<{ label: string; send?: string; dir?: "rtl" }> = [
  { label: "Explain the screen" },
  { label: "Fix the last error", send: "Look at the most recent error in my terminal and tell me how to fix it." },
  { label: "מה אפשר לעשות כאן?", send: "מה אפשר לעשות בתיקייה שאני נמצא בה?", dir: "rtl" },
];

function Conversation() {
  const messages = useAi((s) => s.messages);
  const streaming = useAi((s) => s.streaming);
  const error = useAi((s) => s.error);
  const end = useRef<HTMLDivElement>(null);
  const last = messages[messages.length - 1];
  // Also called by an answer for each frame's part of it, as a long piece is drawn over a few frames.
  const scrollToEnd = useCallback(() => end.current?.scrollIntoView?.({ block: "end" }), []);
  useEffect(() => scrollToEnd(), [messages.length, last?.content.length, error, scrollToEnd]);

  if (messages.length === 0 && !error) {
    return (
      <div className="ai-empty">
        <h3>Ask anything about your terminal.</h3>
        <p className="ai-muted">
          Orvane can see the recent output of the focused terminal, explain errors, and suggest commands you can insert or run with one click.
        </p>
        <div className="ai-suggestions">
          {SUGGESTIONS.map((s) => (
            <button key={s.label} type="button" className="ai-suggestion" dir={s.dir} onClick={() => void (s.send ? sendChat(s.send) : explainSelection())}>
              {s.label}
            </button>
          ))}
        </div>
      </div>
    );
  }
  return (
    <div className="ai-messages" data-testid="ai-messages">
      {messages.map((m, i) => (
        <Message key={m.id} entry={m} pending={streaming && i === messages.length - 1} onGrow={scrollToEnd} />
      ))}
      {error && (
        <div className="ai-error selectable" role="alert" data-testid="ai-error">
          <CircleAlert size={14} aria-hidden="true" />
          <span>
            {error}
            {error.includes("AI Settings") && (
              <>
                {" "}
                <button type="button" className="ai-link" data-testid="ai-error-settings" onClick={() => openSettings("ai")}>
                  Open AI settings
                </button>
              </>
            )}
          </span>
        </div>
      )}
      <div ref={end} />
    </div>
  );
}

function Composer({ autoFocus }: { autoFocus: boolean }) {
  const input = useAi((s) => s.input);
  const streaming = useAi((s) => s.streaming);
  const includeOutput = useApp((s) => s.settings.ai.includeTerminalOutput);
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    if (autoFocus) field.current?.focus();
  }, [autoFocus]);
  useEffect(() => {
    const el = field.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(COMPOSER_MAX_PX, el.scrollHeight)}px`;
  }, [input]);
  const send = () => {
    const text = input.trim();
    if (text === "" || streaming) return;
    setInput("");
    void sendChat(text);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      send();
    }
  };
  return (
    <div className="ai-composer">
      <div className="ai-composer-row">
        <textarea
          ref={field}
          rows={1}
          className="field ai-input"
          placeholder="Ask about your terminal…"
          dir="auto"
          data-testid="ai-input"
          value={input}
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={onKeyDown}
        />
        {streaming ? (
          <button type="button" className="icon-button ai-send" title="Stop" aria-label="Stop" data-testid="ai-stop" onClick={stopChat}>
            <Square size={14} aria-hidden="true" />
          </button>
        ) : (
          <button type="button" className="icon-button ai-send" title="Send (Enter)" aria-label="Send (Enter)" data-testid="ai-send" disabled={input.trim() === ""} onClick={send}>
            <SendHorizontal size={15} aria-hidden="true" />
          </button>
        )}
      </div>
      <div className="ai-composer-foot">
        <label className="ai-check">
          <input
            type="checkbox"
            checked={includeOutput}
            data-testid="ai-include-output"
            onChange={(event) => {
              const on = event.target.checked;
              updateSettings((d) => void (d.ai.includeTerminalOutput = on));
            }}
          />
          Include terminal output
        </label>
        <span className="ai-faint">Shift+Enter for a new line</span>
      </div>
    </div>
  );
}

export function AiPanel() {
  const savedWidth = useApp((s) => s.settings.panels.aiWidth);
  const provider = useApp((s) => s.settings.ai.provider);
  const baseURL = useApp((s) => s.settings.ai.baseURL);
  const hasKey = useAi((s) => s.hasKey);
  const modelsLoaded = useAi((s) => s.models.length > 0);
  const empty = useAi((s) => s.messages.length === 0);
  const [dragWidth, setDragWidth] = useState<number | null>(null);
  const panel = useRef<HTMLElement>(null);
  const [autoFocus] = useState(() => takePanelFocus("ai"));

  useEffect(() => {
    void refreshKeyState();
  }, [provider, baseURL]);

  let body;
  if (hasKey === null) body = <Loader2 size={18} className="spin ai-loading" aria-label="Loading" />;
  else if (!hasKey) body = <KeyEntry />;
  else
    body = (
      <>
        <Conversation />
        <Composer autoFocus={autoFocus} />
      </>
    );

  return (
    <aside ref={panel} className="ai-panel" data-testid="ai-panel" aria-label="AI" style={{ width: dragWidth ?? savedWidth }}>
      <PanelGrip
        panel={panel}
        anchor="right"
        widthAt={aiWidthAt}
        onWidth={setDragWidth}
        onSave={(width) => updateSettings((d) => void (d.panels.aiWidth = width))}
        className="panel-grip ai-grip"
        testId="ai-grip"
      />
      <div className="panel-header">
        <Sparkles size={15} className="accent" aria-hidden="true" />
        <span className="panel-title">AI</span>
        {hasKey === true && modelsLoaded && <ModelSelect />}
        <button type="button" className="icon-button" title="Clear the conversation" aria-label="Clear the conversation" data-testid="ai-clear" disabled={empty} onClick={clearChat}>
          <Trash2 size={15} aria-hidden="true" />
        </button>
        <button type="button" className="icon-button" title="AI settings" aria-label="AI settings" data-testid="ai-settings" onClick={() => openSettings("ai")}>
          <Settings size={15} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="icon-button"
          title={`Hide (${shortcutKeys("toggleAI") ?? ""})`}
          aria-label="Hide"
          data-testid="ai-hide"
          onClick={() => togglePanel("ai", false)}
        >
          <PanelRightClose size={15} aria-hidden="true" />
        </button>
      </div>
      <div className="panel-body">{body}</div>
    </aside>
  );
}
