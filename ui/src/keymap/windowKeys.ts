// The window-level key handler: shortcuts first, before the terminal and any input field.
import { matchShortcut, type KeyEventLike } from "./shortcuts";

const ACCELERATOR_KEYS = new Set(["F3", "F5", "F7", "F12", "BrowserBack", "BrowserForward", "BrowserRefresh"]);
const CTRL_LETTER_CODES = new Set(
  ["D", "E", "F", "G", "H", "J", "L", "N", "O", "P", "R", "S", "T", "U", "W"].map((l) => `Key${l}`),
);
const CTRL_SHIFT_LETTER_CODES = new Set(["KeyI", "KeyJ", "KeyC"]);

/**
 * Keys whose default action in the web view (reload, find, print, history, developer tools,
 * caret browsing…) is cancelled. The event itself still reaches the terminal.
 */
export function isWebViewAccelerator(event: KeyEventLike): boolean {
  if (ACCELERATOR_KEYS.has(event.key)) return true;
  if (event.altKey && !event.ctrlKey && (event.code === "ArrowLeft" || event.code === "ArrowRight")) return true;
  if (event.ctrlKey && !event.altKey && CTRL_LETTER_CODES.has(event.code)) return true;
  if (event.ctrlKey && event.shiftKey && !event.altKey && CTRL_SHIFT_LETTER_CODES.has(event.code)) return true;
  return false;
}

/** Actions still taken while a dialog is open. */
export const ACTIONS_IN_DIALOGS: ReadonlySet<string> = new Set(["palette", "settings"]);

/** Actions that type into the terminal: a text field of the window keeps their keys. */
const TERMINAL_INPUT_ACTIONS: ReadonlySet<string> = new Set(["paste"]);

/** Whether the keyboard is in a text field other than a terminal's. */
function typingInField(): boolean {
  const el = typeof document === "undefined" ? null : document.activeElement;
  if (!(el instanceof HTMLElement) || el.closest(".terminal-host")) return false;
  return el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement || el.isContentEditable;
}

// Shortcut keys the window passed on (Alt+Left without a pane on the left): the terminal then
// treats them as any other key.
const passedOn = new WeakSet<object>();

/** Whether the window took a key event as a shortcut, so the terminal must leave it alone. */
export function takenAsShortcut(event: KeyEventLike): boolean {
  return matchShortcut(event) !== null && !passedOn.has(event);
}

export interface WindowKeyHandlerOptions {
  /** Runs an action; false when it does not apply now (no pane that way), and the key goes on. */
  runAction: (action: string) => boolean | void;
  /** Whether a dialog is open (the store's `modal` is set). */
  isDialogOpen: () => boolean;
}

type KeyEventWithDefaults = KeyEventLike & Pick<KeyboardEvent, "preventDefault" | "stopPropagation">;

export function createWindowKeyHandler(options: WindowKeyHandlerOptions): (event: KeyEventWithDefaults) => void {
  return (event) => {
    const action = matchShortcut(event);
    if (action !== null) {
      if (options.isDialogOpen() && !ACTIONS_IN_DIALOGS.has(action)) return;
      if (!(TERMINAL_INPUT_ACTIONS.has(action) && typingInField()) && options.runAction(action) !== false) {
        event.preventDefault();
        event.stopPropagation();
        return;
      }
      passedOn.add(event);
    }
    if (isWebViewAccelerator(event)) event.preventDefault();
  };
}

/** Registers the handler on the window in the capture phase; returns the function that removes it. */
export function installWindowKeyHandler(target: Window, options: WindowKeyHandlerOptions): () => void {
  const handler = createWindowKeyHandler(options);
  target.addEventListener("keydown", handler, true);
  return () => target.removeEventListener("keydown", handler, true);
}
