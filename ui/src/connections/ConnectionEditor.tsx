import { FolderOpen, Loader2, Network, Play, ShieldCheck, Trash2 } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { connectionSecretExists, desktopPlatform, errorText, openFileDialog } from "../bridge";
import { platformTexts } from "../core/platform";
import type { Connection } from "../core/types";
import { notify } from "../store/toasts";
import { DialogFrame } from "../workspace/DialogFrame";
import { closeModal, openConnection } from "../workspace/workspace";
import { displayName } from "./display";
import {
  connectionToSave,
  fieldsOf,
  namePlaceholder,
  newConnection,
  secretPlaceholder,
  signInChoices,
  validationMessage,
  type EditorFields,
} from "./editorRules";
import { deleteConnection, saveConnection } from "./flows";
import "./connections.css";

function Field({ label, children, hint }: { label: string; children: ReactNode; hint?: ReactNode }) {
  return (
    <label className="form-field">
      <span className="form-label">{label}</span>
      {children}
      {hint}
    </label>
  );
}

/** The editor of one connection (null: a new one). Its fields stay as typed while it is open. */
export function ConnectionEditor({ connection }: { connection: Connection | null }) {
  const isNew = connection === null;
  // The connection as last saved from here: after a save whose secret failed, Save again
  // updates that connection instead of adding a second one.
  const base = useRef<Connection>(connection ? structuredClone(connection) : newConnection());
  const [fields, setFields] = useState<EditorFields>(() => fieldsOf(base.current));
  const [edited, setEdited] = useState(false);
  const [secret, setSecret] = useState("");
  const [secretSaved, setSecretSaved] = useState(false);
  const [forget, setForget] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const store = platformTexts(desktopPlatform()).passwordStore;
  const choices = signInChoices(store);

  useEffect(() => {
    if (!connection) return;
    let live = true;
    connectionSecretExists(connection.id)
      .then((exists) => {
        if (live) setSecretSaved(exists === true);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [connection]);

  const set = <K extends keyof EditorFields>(key: K, value: EditorFields[K]) => {
    setFields((f) => ({ ...f, [key]: value }));
    setEdited(true);
  };
  const problem = validationMessage(fields);
  const canSave = problem === null && !busy;

  const save = async (connectAfter: boolean) => {
    if (!canSave) {
      setEdited(true);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const saved = await saveConnection(connectionToSave(base.current, fields), { auth: fields.auth, secret, saved: secretSaved, forget }, (s) => {
        base.current = { ...base.current, id: s.id };
      });
      closeModal();
      const name = displayName(saved);
      notify(isNew ? `Saved ${name}` : `Updated ${name}`, "success");
      if (connectAfter) openConnection(saved.id, "tab");
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const browse = async () => {
    try {
      const path = await openFileDialog("Choose a private key", fields.identityFile);
      if (path) set("identityFile", path);
    } catch (e) {
      setError(errorText(e));
    }
  };

  const chosen = choices.find((c) => c.value === fields.auth) ?? choices[0];
  const showForget = secretSaved && !forget;

  return (
    <DialogFrame
      label={isNew ? "New connection" : "Edit connection"}
      title={isNew ? "New connection" : "Edit connection"}
      icon={<Network size={16} className="warn" aria-hidden="true" />}
      onClose={closeModal}
    >
      <form
        className="conn-form"
        data-testid="connection-editor"
        onSubmit={(event) => {
          event.preventDefault();
          void save(false);
        }}
      >
        <div className="form-body">
          <Field label="Name">
            <input
              className="field"
              dir="auto"
              autoFocus
              data-testid="editor-name"
              placeholder={namePlaceholder(fields)}
              value={fields.name}
              onChange={(e) => set("name", e.target.value)}
            />
          </Field>
          <div className="form-row">
            <Field label="User">
              <input className="field mono" spellCheck={false} placeholder="root" data-testid="editor-user" value={fields.user} onChange={(e) => set("user", e.target.value)} />
            </Field>
            <Field label="Host">
              <input
                className="field mono"
                spellCheck={false}
                placeholder="server.example.com"
                data-testid="editor-host"
                value={fields.host}
                onChange={(e) => set("host", e.target.value)}
              />
            </Field>
            <Field label="Port">
              <input
                className="field port"
                type="number"
                min={1}
                max={65535}
                data-testid="editor-port"
                value={fields.port}
                onChange={(e) => set("port", e.target.value)}
              />
            </Field>
          </div>
          <div className="form-field">
            <span className="form-label">Sign in with</span>
            <div className="segmented" role="radiogroup" aria-label="Sign in with">
              {choices.map((c) => (
                <button
                  key={c.value}
                  type="button"
                  role="radio"
                  aria-checked={c.value === fields.auth}
                  className={c.value === fields.auth ? "on" : ""}
                  data-testid={`editor-auth-${c.value}`}
                  onClick={() => set("auth", c.value)}
                >
                  {c.label}
                </button>
              ))}
            </div>
            <span className="form-hint">{chosen.hint}</span>
          </div>
          {fields.auth === "identityFile" && (
            <Field label="Key file" hint={<span className="form-hint">“~” is your home folder on each device, so one entry works on the Mac and here.</span>}>
              <div className="field-with-button">
                <input
                  className="field mono"
                  spellCheck={false}
                  placeholder="~/.ssh/id_ed25519"
                  data-testid="editor-key-file"
                  value={fields.identityFile}
                  onChange={(e) => set("identityFile", e.target.value)}
                />
                <button type="button" className="button" onClick={() => void browse()}>
                  <FolderOpen size={14} aria-hidden="true" />
                  Browse
                </button>
              </div>
            </Field>
          )}
          {fields.auth !== "automatic" && (
            <div className="form-field">
              <span className="form-label">{fields.auth === "password" ? "Password" : "Key passphrase"}</span>
              <input
                className="field"
                type="password"
                autoComplete="new-password"
                aria-label={fields.auth === "password" ? "Password" : "Key passphrase"}
                data-testid="editor-secret"
                placeholder={secretPlaceholder({ auth: fields.auth, saved: secretSaved, forget }, platformTexts(desktopPlatform()).thisDevice)}
                value={secret}
                onChange={(e) => {
                  setSecret(e.target.value);
                  setForget(false);
                }}
              />
              <span className="form-hint">
                <ShieldCheck size={12} aria-hidden="true" /> Kept in {store} on {platformTexts(desktopPlatform()).thisDevice} only; it never syncs.
                {showForget && (
                  <>
                    {" "}
                    <button type="button" className="link-button" data-testid="editor-forget" onClick={() => setForget(true)}>
                      Forget it
                    </button>
                  </>
                )}
              </span>
            </div>
          )}
          <Field label="Tags">
            <input className="field" placeholder="prod, client x" data-testid="editor-tags" value={fields.tags} onChange={(e) => set("tags", e.target.value)} />
          </Field>
          <Field label="Extra ssh options">
            <input
              className="field mono"
              spellCheck={false}
              placeholder="-J bastion -L 8080:localhost:80"
              data-testid="editor-extra"
              value={fields.extraArguments}
              onChange={(e) => set("extraArguments", e.target.value)}
            />
          </Field>
          {edited && problem && (
            <div className="form-problem" role="status" data-testid="editor-problem">
              {problem}
            </div>
          )}
          {error && (
            <div className="notice error" role="alert" data-testid="editor-error">
              {error}
            </div>
          )}
        </div>
        <div className="dialog-footer">
          {!isNew && connection && (
            <button
              type="button"
              className="button danger"
              data-testid="editor-delete"
              onClick={() => {
                closeModal();
                void deleteConnection(connection);
              }}
            >
              <Trash2 size={14} aria-hidden="true" />
              Delete
            </button>
          )}
          <span className="spacer" />
          <button type="button" className="button" onClick={closeModal}>
            Cancel
          </button>
          <button type="button" className="button" data-testid="editor-save-connect" disabled={!canSave} onClick={() => void save(true)}>
            <Play size={14} aria-hidden="true" />
            Save &amp; connect
          </button>
          <button type="submit" className="button primary" data-testid="editor-save" disabled={!canSave}>
            {busy && <Loader2 size={14} className="spin" aria-hidden="true" />}
            Save
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}
