// When the passphrase dialog and the unlock form may submit, and what they say meanwhile.

export const MIN_PASSPHRASE = 8;

export interface PassphraseForm {
  passphrase: string;
  again: string;
  busy: boolean;
}

/** "At least 8 characters." while the first field is not empty and too short (UTF-16 units). */
export function lengthHint(passphrase: string): string | null {
  return passphrase !== "" && passphrase.length < MIN_PASSPHRASE ? "At least 8 characters." : null;
}

/** "The two don't match." while the second field is not empty and differs. */
export function matchHint(f: Pick<PassphraseForm, "passphrase" | "again">): string | null {
  return f.again !== "" && f.again !== f.passphrase ? "The two don't match." : null;
}

export function canSetPassphrase(f: PassphraseForm): boolean {
  return !f.busy && f.passphrase.length >= MIN_PASSPHRASE && f.passphrase === f.again;
}

/** The unlock form submits any non-empty passphrase while nothing is running. */
export function canUnlock(passphrase: string, busy: boolean): boolean {
  return !busy && passphrase !== "";
}
