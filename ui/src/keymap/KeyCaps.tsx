import { formatKeys } from "./shortcuts";

/** A key text shown as a key cap ("Ctrl + Shift + T"); nothing for an absent text. */
export function KeyCaps({ keys, className }: { keys?: string | null; className?: string }) {
  if (!keys) return null;
  return <kbd className={className ? `keycap ${className}` : "keycap"}>{formatKeys(keys)}</kbd>;
}
