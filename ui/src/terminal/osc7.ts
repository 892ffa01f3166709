// The folder a shell reports with OSC 7, read with the page's URL parser.

/** OSC 7 payload → folder, or null when it is not a file URL. */
export function osc7Folder(payload: string): string | null {
  let url: URL;
  try {
    url = new URL(payload);
  } catch {
    return null;
  }
  if (url.protocol !== "file:") return null;
  let path: string;
  try {
    path = decodeURIComponent(url.pathname);
  } catch {
    return null;
  }
  if (/^\/[a-z]:/i.test(path)) return path.slice(1).replace(/\//g, "\\");
  return path;
}
