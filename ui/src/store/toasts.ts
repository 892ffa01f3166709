import { getState, setState, type ToastTone } from "./store";

let nextToast = 0;

/** Shows a toast: 6000 ms for errors, 3200 ms otherwise. */
export function notify(text: string, tone: ToastTone = "info"): number {
  const id = ++nextToast;
  setState((s) => ({ toasts: [...s.toasts, { id, text, tone }] }));
  setTimeout(() => dismissToast(id), tone === "error" ? 6000 : 3200);
  return id;
}

/** Shows a toast unless one with the same text is still shown (a key pressed again, a refusal repeated). */
export function notifyOnce(text: string, tone: ToastTone = "info"): void {
  if (!getState().toasts.some((t) => t.text === text)) notify(text, tone);
}

export function dismissToast(id: number): void {
  setState((s) => (s.toasts.some((t) => t.id === id) ? { toasts: s.toasts.filter((t) => t.id !== id) } : {}));
}
