// What the user can do about a problem the vault reports.

const READ = "Couldn't read the saved connections: ";
const WRITE = "Couldn't save the connections: ";
const UNSUPPORTED = "The connections file is encrypted with a method this version doesn't support.";

/** A sentence to show under the vault's own error text; null when the text says it already. */
export function vaultErrorAdvice(error: string, dataDir: string | null): string | null {
  const where = dataDir ? ` in ${dataDir}` : "";
  if (error.startsWith(READ))
    return `The list starts empty. The unreadable connections.json${where} is kept aside before anything new is saved, so you can repair it.`;
  if (error.startsWith(WRITE))
    return `Your changes are kept until Orvane closes. Check that ${dataDir ?? "the data folder"} can be written to, then save again.`;
  if (error === UNSUPPORTED) return "A newer version of Orvane can open it; nothing is changed until then.";
  return null;
}
