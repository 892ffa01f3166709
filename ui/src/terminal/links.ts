// Links in a terminal's output: the hyperlinks a program writes (OSC 8) and the web addresses the
// web-links add-on finds in plain text. Both come from the program's output, so nothing about a
// link is trusted: it is checked here and only ever opened through the host's openers, never by
// the page, and never with one of the web engine's dialogs.

import type { ILinkHandler } from "@xterm/xterm";
import { errorText } from "../core/errorText";

/** Longer links are refused. */
export const MAX_LINK_LENGTH = 2048;
/** The tooltip shows at most this much of a link. */
const SHOWN_LENGTH = 200;

export const OPEN_HINT = "Ctrl+click to open";

/** What activating a link does. */
export type LinkTarget =
  | { kind: "web"; url: string }
  | { kind: "file"; path: string }
  | { kind: "refused"; reason: string };

/** What the links of one terminal open with and report to. */
export interface LinkOpeners {
  openUrl(url: string): Promise<void>;
  /** Opens a local file or folder; "folder" when the file was a program and its folder was opened. */
  openPath(path: string): Promise<"file" | "folder" | null>;
  /** This computer's name, as the host facts give it. */
  computerName(): string;
  /** Tells the user why a link was not opened. */
  notice(text: string): void;
}

/** Where a link's target is shown while the pointer is on it. */
export interface LinkTip {
  show(event: MouseEvent, text: string): void;
  hide(): void;
}

/** C0 and C1 controls, and the marks that reorder text (a shown link could then lie about itself). */
function isControl(code: number): boolean {
  return (
    code < 0x20 ||
    (code >= 0x7f && code <= 0x9f) ||
    code === 0x200e ||
    code === 0x200f ||
    (code >= 0x202a && code <= 0x202e) ||
    (code >= 0x2066 && code <= 0x2069)
  );
}

function hasControl(text: string): boolean {
  for (let i = 0; i < text.length; i++) if (isControl(text.charCodeAt(i))) return true;
  return false;
}

/** A host name the way the URL parser writes it (lower case, punycode); null when it is none. */
function parsedHost(name: string): string | null {
  try {
    return new URL(`file://${name}/`).hostname;
  } catch {
    return null;
  }
}

function isThisComputer(host: string, computerName: string): boolean {
  if (host === "" || host === "localhost") return true;
  const own = computerName.trim() === "" ? null : parsedHost(computerName.trim());
  return own !== null && own !== "" && host === own;
}

const TOO_LONG = "This link is too long to open.";
const CONTROLS = "This link has control characters in it, so it isn't opened.";
const INVALID = "This link isn't a valid address, so it isn't opened.";

/** Decides what a link opens: a web page, a file on this computer, or nothing, and why. */
export function linkTarget(uri: string, computerName: string): LinkTarget {
  if (uri.length > MAX_LINK_LENGTH) return { kind: "refused", reason: TOO_LONG };
  if (hasControl(uri)) return { kind: "refused", reason: CONTROLS };
  let url: URL;
  try {
    url = new URL(uri);
  } catch {
    return { kind: "refused", reason: INVALID };
  }
  if (url.protocol === "http:" || url.protocol === "https:") {
    if (url.href.length > MAX_LINK_LENGTH) return { kind: "refused", reason: TOO_LONG };
    return { kind: "web", url: url.href };
  }
  if (url.protocol !== "file:") {
    return { kind: "refused", reason: `Links to "${url.protocol}" addresses aren't opened.` };
  }
  if (!isThisComputer(url.hostname, computerName)) {
    return { kind: "refused", reason: `This file is on another computer (${url.hostname}), so it isn't opened here.` };
  }
  let path: string;
  try {
    path = decodeURIComponent(url.pathname);
  } catch {
    return { kind: "refused", reason: INVALID };
  }
  if (hasControl(path)) return { kind: "refused", reason: CONTROLS };
  if (/^\/[a-z]:/i.test(path)) path = path.slice(1).replace(/\//g, "\\");
  return { kind: "file", path };
}

/** The link as the tooltip shows it: shortened, its control characters made visible. */
export function shownLink(text: string): string {
  let out = "";
  for (const char of text.slice(0, SHOWN_LENGTH + 1)) out += isControl(char.charCodeAt(0)) ? "\uFFFD" : char;
  return out.length > SHOWN_LENGTH ? `${out.slice(0, SHOWN_LENGTH)}…` : out;
}

/** The tooltip's text for a link: its target and what Ctrl+click does with it. */
export function linkDescription(uri: string, computerName: string): string {
  const target = linkTarget(uri, computerName);
  if (target.kind === "web") return `${shownLink(target.url)}\n${OPEN_HINT}`;
  if (target.kind === "file") return `${shownLink(target.path)}\n${OPEN_HINT}`;
  return `${shownLink(uri)}\n${target.reason}`;
}

/** Links open with Ctrl+click; a plain click stays a click in the terminal. */
export function opensLink(event: MouseEvent): boolean {
  return event.ctrlKey && !event.altKey && !event.metaKey;
}

/** Opens what a link points at, or tells the user why not. */
export function openLink(uri: string, openers: LinkOpeners): void {
  const target = linkTarget(uri, openers.computerName());
  const failed = (error: unknown) => openers.notice(`The link couldn't be opened: ${errorText(error)}`);
  if (target.kind === "web") {
    openers.openUrl(target.url).catch(failed);
  } else if (target.kind === "file") {
    openers
      .openPath(target.path)
      .then((opened) => {
        if (opened === "folder") openers.notice("That file is a program, so its folder was opened instead.");
      })
      .catch(failed);
  } else {
    openers.notice(target.reason);
  }
}

/** The emulator's handler for the hyperlinks programs write. */
export function hyperlinkHandler(openers: LinkOpeners, tip: LinkTip): ILinkHandler {
  return {
    // Every scheme reaches activate() and hover(), so that a refused link says why.
    allowNonHttpProtocols: true,
    activate(event, uri) {
      if (opensLink(event)) openLink(uri, openers);
    },
    hover(event, uri) {
      tip.show(event, linkDescription(uri, openers.computerName()));
    },
    leave() {
      tip.hide();
    },
  };
}

/**
 * A tooltip in the terminal's element, at its bottom left, or at its bottom right when the
 * pointer is in that corner. `host` gives the element (undefined while the emulator isn't open).
 */
export function terminalLinkTip(host: () => HTMLElement | undefined): LinkTip {
  let tip: HTMLDivElement | null = null;
  return {
    show(event, text) {
      const parent = host();
      if (!parent) return;
      if (!tip || tip.parentElement !== parent) {
        tip = document.createElement("div");
        tip.className = "xterm-hover link-tip";
        tip.dataset.testid = "link-tip";
        parent.appendChild(tip);
      }
      tip.textContent = text;
      const box = parent.getBoundingClientRect();
      const nearCorner = event.clientX - box.left < box.width / 2 && box.bottom - event.clientY < 48;
      tip.classList.toggle("right", nearCorner);
      tip.hidden = false;
    },
    hide() {
      if (tip) tip.hidden = true;
    },
  };
}
