// The assistant's settings: on or off, provider and endpoint, the API key, the model and what is
// sent along with questions. The key typed here goes to the keyring and nowhere else.
import { ExternalLink, Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { desktopPlatform, openUrl } from "../bridge";
import { platformTexts } from "../core/platform";
import { aiStore, loadModels, refreshKeyState, saveKey, useAi } from "../ai/aiStore";
import { PROVIDERS, providerById } from "../ai/providers";
import { updateSettings } from "../store/settings";
import { useApp } from "../store/store";
import { notify } from "../store/toasts";
import { CheckboxRow, Field } from "./controls";

export const INCLUDE_OUTPUT_HINT = "Send the focused terminal's recent output and folder along with questions. Off: only what you type is sent.";

/** The toast after a successful connection check. */
export function connectedText(models: number): string {
  return `Connected: ${models} model${models === 1 ? "" : "s"} available`;
}

function KeyField({ hasKey, provider }: { hasKey: boolean; provider: string }) {
  const [key, setKey] = useState("");
  const keyURL = providerById(provider).keyURL;
  const save = async () => {
    const typed = key;
    setKey("");
    if (await saveKey(typed)) notify("API key saved", "success");
  };
  const remove = async () => {
    if (await saveKey("")) notify("API key removed", "success");
  };
  return (
    <Field label="API key">
      <div className="field-with-button">
        <input
          className="field"
          type="password"
          autoComplete="off"
          spellCheck={false}
          data-testid="settings-ai-key"
          placeholder={hasKey ? `Saved in ${platformTexts(desktopPlatform()).passwordStore} (type to replace)` : "Paste a key"}
          value={key}
          onChange={(event) => setKey(event.target.value)}
        />
        <button type="button" className="button primary" data-testid="settings-ai-key-save" disabled={key.trim() === ""} onClick={() => void save()}>
          Save
        </button>
        {hasKey && (
          <button type="button" className="button" data-testid="settings-ai-key-remove" onClick={() => void remove()}>
            Remove
          </button>
        )}
      </div>
      {keyURL && (
        <div className="settings-hint">
          Get one at{" "}
          <button type="button" className="link-button" onClick={() => void openUrl(keyURL).catch(() => {})}>
            {keyURL.replace(/^https:\/\//, "")} <ExternalLink size={12} aria-hidden="true" />
          </button>
        </div>
      )}
    </Field>
  );
}

export function AiPage() {
  const ai = useApp((s) => s.settings.ai);
  const hasKey = useAi((s) => s.hasKey);
  const models = useAi((s) => s.models);
  const error = useAi((s) => s.error);
  const [checking, setChecking] = useState(false);

  useEffect(() => {
    void refreshKeyState();
  }, [ai.provider]);

  const check = async () => {
    setChecking(true);
    const failed = await loadModels();
    setChecking(false);
    if (failed !== null) notify(failed, "error");
    else notify(connectedText(aiStore.getState().models.length), "success");
  };

  return (
    <>
      <CheckboxRow label="Turn on the AI assistant" checked={ai.enabled} testId="settings-ai-enabled" onChange={(on) => updateSettings((d) => void (d.ai.enabled = on))} />
      <Field label="Provider">
        <select
          className="field"
          data-testid="settings-ai-provider"
          value={ai.provider}
          onChange={(event) => {
            const provider = providerById(event.target.value);
            updateSettings((d) => {
              d.ai.provider = provider.id;
              d.ai.baseURL = provider.baseURL;
              d.ai.model = "";
            });
          }}
        >
          {PROVIDERS.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
          {!PROVIDERS.some((p) => p.id === ai.provider) && <option value={ai.provider}>{ai.provider}</option>}
        </select>
      </Field>
      <Field label="Endpoint">
        <input
          className="field mono"
          spellCheck={false}
          data-testid="settings-ai-endpoint"
          placeholder={ai.provider === "quorix" ? "The address built into Orvane" : "https://…/v1"}
          value={ai.baseURL}
          onChange={(event) => {
            const baseURL = event.target.value;
            updateSettings((d) => void (d.ai.baseURL = baseURL));
          }}
        />
      </Field>
      <KeyField hasKey={hasKey === true} provider={ai.provider} />
      <Field label="Model">
        <div className="field-with-button">
          <select className="field" data-testid="settings-ai-model" value={ai.model} onChange={(event) => updateSettings((d) => void (d.ai.model = event.target.value))}>
            <option value="">Automatic</option>
            {models.map((m) => (
              <option key={m.id} value={m.id}>
                {m.id}
              </option>
            ))}
          </select>
          <button type="button" className="button" data-testid="settings-ai-check" disabled={hasKey !== true || checking} onClick={() => void check()}>
            {checking && <Loader2 size={14} className="spin" aria-hidden="true" />}
            Check connection
          </button>
        </div>
      </Field>
      {hasKey === true && error && (
        <div className="notice error" role="alert" data-testid="settings-ai-error">
          {error}
        </div>
      )}
      <CheckboxRow
        label="Include terminal output"
        hint={INCLUDE_OUTPUT_HINT}
        checked={ai.includeTerminalOutput}
        onChange={(on) => updateSettings((d) => void (d.ai.includeTerminalOutput = on))}
      />
    </>
  );
}
