// One pane's terminal as the user sees it: the emulator, its element, add-ons, keys, clipboard and
// drawing. The host process behind it is a ProcessClient, which this feeds input and sizes and
// which feeds this output.

import type { ITerminalOptions, Terminal } from "@xterm/xterm";
import type { FitAddon } from "@xterm/addon-fit";
import type { SearchAddon } from "@xterm/addon-search";
import type { WebglAddon } from "@xterm/addon-webgl";
import {
  desktopPlatform,
  openPath,
  openUrl,
  readClipboard,
  readPrimary,
  releaseMemory,
  usesConpty,
  usesWebgl,
  writeClipboard,
  writePrimary,
} from "../bridge";
import { DisposableStore, Emitter, type Event } from "../core/disposable";
import { sanitizePaste } from "../core/pasteFilter";
import type { DesktopPlatform } from "../core/platform";
import { ProcessClient, type ProcessOutput, type ProcessTarget } from "../core/processClient";
import { computeTitle, osc9Folder } from "../core/title";
import { getState, type SessionMeta } from "../store/store";
import { bridgeProcessHost } from "./hostProcess";
import { SSH_FAILURE_LINES, connectingLine, exitMessage, startFailure } from "./messages";
import { osc7Folder } from "./osc7";
import { hyperlinkHandler, linkDescription, openLink, opensLink, terminalLinkTip, type LinkOpeners } from "./links";
import { emulator } from "./emulator";
import { RENDER_NOW_GAP_MS, RENDER_NOW_MAX, paceFloodFrames, renderNow, type FramePacer } from "./renderPacing";
import { printAsciiRunsDirectly } from "./asciiPrint";
import { skipUnheardLineFeeds } from "./lineFeedEvents";
import { trimParserAllocations } from "./parserAllocations";
import { foldScrollEventsPerSlice } from "./scrollEvents";
import { trimScrollFollowers } from "./scrollFollowers";
import type { EmulatorOptionBag, SessionEnv, SessionEnvChanges, SessionSource } from "./types";

/** Below this element size (px) a fit is skipped: the pane is hidden or collapsing. */
const MIN_FIT_PX = 20;

/**
 * Output this soon after the program started, or after its terminal changed size, is the program
 * drawing itself (its prompt, its answer to the new size): it does not mark a hidden tab.
 */
const SETTLE_AFTER_START_MS = 3000;
const SETTLE_AFTER_RESIZE_MS = 1000;

let nextSession = 0;

/** The key's letter in lower case; on non-Latin layouts the letter of its physical key. */
function keyName(event: KeyboardEvent): string {
  if (event.key.length === 1 && /[a-z]/i.test(event.key)) return event.key.toLowerCase();
  if (event.key.length === 1 && /^Key[A-Z]$/.test(event.code)) return event.code.slice(3).toLowerCase();
  return event.key.length === 1 ? event.key.toLowerCase() : event.key;
}

/** Test hook: session ids start again at "s1". */
export function resetSessionCounter(): void {
  nextSession = 0;
}

export class TerminalSession {
  readonly id: string;
  readonly source: SessionSource;
  env: SessionEnv;
  readonly startCwd?: string;
  private seenFolder?: string;
  readonly element: HTMLDivElement;
  readonly term: Terminal;
  readonly search: SearchAddon;
  readonly fit: FitAddon;
  webgl: WebglAddon | null = null;
  private webglLoading = false;
  private pacer: FramePacer | null = null;
  meta: SessionMeta;

  opened = false;
  disposed = false;
  visible = false;
  oscTitle = "";
  promptCount = 0;

  /** The process, the listeners and everything else dispose() releases. */
  private readonly owned = new DisposableStore();
  private readonly process: ProcessClient;
  private readonly changed = this.owned.add(new Emitter<SessionMeta>());
  private readonly closed = this.owned.add(new Emitter<void>());
  private readonly contextMenu = this.owned.add(new Emitter<MouseEvent>());
  private readonly notice = this.owned.add(new Emitter<string>());

  /** The title, folder, prompt, bell or activity changed, or the process ended or came back. */
  readonly onChange: Event<SessionMeta> = this.changed.event;
  /** The process ended with code 0: the pane has nothing more to show. */
  readonly onClose: Event<void> = this.closed.event;
  /** The context menu was asked for (when the right button opens it). */
  readonly onContextMenu: Event<MouseEvent> = this.contextMenu.event;
  /** Something the user should hear about, such as a paste the terminal refused. */
  readonly onNotice: Event<string> = this.notice.event;

  /** Counts starts of the process: what waits for the emulator is dropped when a newer one began. */
  private attempt = 0;
  private fitFrame: number | null = null;
  private resizeObserver: ResizeObserver | null = null;
  /** When a small write was last drawn ahead of the animation frame (performance.now()). */
  private lastEarlyDraw = -Infinity;
  /** From when output counts as activity (performance.now()). */
  private settledAt = -Infinity;

  constructor(source: SessionSource, env: SessionEnv, startCwd?: string) {
    const xterm = emulator();
    this.id = `s${++nextSession}`;
    this.source = source;
    this.env = env;
    this.startCwd = startCwd;
    this.meta = { title: this.baseTitle, exited: false, bell: false, activity: false, atPrompt: false };

    this.process = this.owned.add(new ProcessClient(bridgeProcessHost, (data) => this.output(data)));
    this.process.onSpawning(() => {
      if (this.isSsh) this.term.write(connectingLine(this.target));
    });
    this.process.onStartFailed((text) => {
      this.term.write(startFailure(text));
      this.setMeta({ exited: true });
    });
    this.process.onExit((code) => this.exited(code));
    this.process.onNotice((text) => this.notice.fire(text));

    this.element = document.createElement("div");
    this.element.className = "terminal-host";
    this.element.dataset.session = this.id;
    this.element.dataset.testid = "terminal";
    this.element.style.width = "100%";
    this.element.style.height = "100%";

    const options: ITerminalOptions = {
      ...(env.options as ITerminalOptions),
      allowProposedApi: true,
      // The WebGL renderer draws its glyphs thin and broken over a translucent background (dark
      // text on light themes loses strokes), so with it the terminal is drawn on the theme's
      // background, opaque; the window's translucency stays with the chrome around it.
      allowTransparency: !usesWebgl(),
      rescaleOverlappingGlyphs: true,
      customGlyphs: true,
    };
    if (usesConpty()) options.windowsPty = { backend: "conpty", buildNumber: env.windowsBuild };
    const openers: LinkOpeners = {
      openUrl,
      openPath,
      computerName: () => getState().appInfo?.computerName ?? "",
      notice: (text) => this.notice.fire(text),
    };
    const tip = terminalLinkTip(() => this.term.element);
    options.linkHandler = hyperlinkHandler(openers, tip);
    this.term = new xterm.Terminal(options);

    this.fit = new xterm.FitAddon();
    this.search = new xterm.SearchAddon();
    this.term.loadAddon(this.fit);
    this.term.loadAddon(this.search);
    this.term.loadAddon(new xterm.Unicode11Addon());
    this.term.unicode.activeVersion = "11";
    this.term.loadAddon(
      new xterm.WebLinksAddon(
        (event, uri) => {
          if (opensLink(event)) openLink(uri, openers);
        },
        {
          hover: (event, uri) => tip.show(event, linkDescription(uri, openers.computerName())),
          leave: () => tip.hide(),
        },
      ),
    );

    this.term.onData((data) => this.input(data));
    this.term.onBinary((data) => this.input(data));
    this.term.onTitleChange((title) => {
      this.oscTitle = title;
      this.refreshTitle();
    });
    this.term.onBell(() => this.setMeta({ bell: !this.visible }));
    this.term.onResize(() => this.settleFor(SETTLE_AFTER_RESIZE_MS));
    this.term.onSelectionChange(() => {
      if (!this.term.hasSelection()) return;
      if (this.env.copyOnSelect) writeClipboard(this.term.getSelection()).catch(() => {});
      if (desktopPlatform() !== "windows") writePrimary(this.term.getSelection()).catch(() => {});
    });
    this.term.attachCustomKeyEventHandler((event) => this.handleKey(event));

    this.term.parser.registerOscHandler(9, (payload) => {
      const folder = osc9Folder(payload);
      if (folder) this.setCwd(folder);
      return true;
    });
    this.term.parser.registerOscHandler(7, (payload) => {
      const folder = osc7Folder(payload);
      if (folder !== null) this.setCwd(folder);
      return true;
    });
    this.term.parser.registerOscHandler(133, (payload) => {
      const mark = payload.charAt(0);
      if (mark === "A") {
        this.promptCount++;
        if (!this.meta.atPrompt) this.setMeta({ atPrompt: true });
      } else if (mark === "C") {
        if (this.meta.atPrompt) this.setMeta({ atPrompt: false });
      }
      return true;
    });

    if (typeof ResizeObserver !== "undefined") {
      this.resizeObserver = new ResizeObserver(() => this.scheduleFit());
      this.resizeObserver.observe(this.element);
    }
    this.element.addEventListener("contextmenu", (event) => this.rightButton(event));
    // Every paste goes through the filter, the browser's paste event included.
    this.element.addEventListener("paste", (event) => this.pasteEvent(event), true);
    for (const type of ["mousedown", "mouseup", "auxclick"] as const)
      this.element.addEventListener(type, (event) => this.middleButton(event), true);
  }

  get isSsh(): boolean {
    return this.source.kind === "ssh";
  }

  get baseTitle(): string {
    return this.source.kind === "ssh" ? this.source.name : this.source.profile.name;
  }

  /** The host's id of the running process; null while none runs. */
  get pty(): number | null {
    return this.process.id;
  }

  get isRunning(): boolean {
    return this.process.id !== null;
  }

  get kind(): string {
    return this.source.kind === "ssh" ? "ssh" : this.source.profile.kind;
  }

  get shellName(): string {
    return this.source.kind === "ssh" ? "ssh" : this.source.profile.name;
  }

  get cwd(): string | undefined {
    return this.meta.cwd;
  }

  /** Where a copy of this terminal starts: the folder the shell last reported, else the one the
   * system last saw it in, else the one it started in. */
  get startDirectory(): string | undefined {
    return this.meta.cwd ?? this.seenFolder ?? this.startCwd;
  }

  /**
   * Asks the host where a local shell works now, for shells that never report their folder.
   * True when that changed what startDirectory gives.
   */
  async refreshFolder(): Promise<boolean> {
    if (this.source.kind !== "profile") return false;
    const folder = await this.process.folder();
    if (this.disposed || folder === null || folder === this.seenFolder) return false;
    const before = this.startDirectory;
    this.seenFolder = folder;
    return this.startDirectory !== before;
  }

  private get target(): string {
    return this.source.kind === "ssh" ? this.source.target : "";
  }

  // ---- placement -------------------------------------------------------

  attach(container: HTMLElement): void {
    if (this.disposed) return;
    if (this.element.parentElement !== container) container.appendChild(this.element);
    // A new terminal's process is asked for before the emulator opens: the host starts it while
    // the page builds and lays out the emulator's elements, and the first fit then resizes it. Its
    // output can only arrive in a later task, after the emulator is open.
    const state = this.process.state;
    if (state !== "starting" && state !== "running" && !this.meta.exited) this.start();
    if (!this.opened) {
      this.term.open(this.element);
      trimScrollFollowers(this.term);
      trimParserAllocations(this.term);
      printAsciiRunsDirectly(this.term);
      foldScrollEventsPerSlice(this.term);
      skipUnheardLineFeeds(this.term);
      this.pacer = paceFloodFrames(this.term, () => this.webgl === null);
      this.opened = true;
      if (this.visible) this.loadRenderer();
    }
    this.scheduleFit();
  }

  setVisible(visible: boolean): void {
    if (visible === this.visible) return;
    this.visible = visible;
    if (visible) {
      this.loadRenderer();
      this.scheduleFit();
      if (this.meta.bell || this.meta.activity) this.setMeta({ bell: false, activity: false });
    } else {
      this.dropRenderer();
    }
  }

  focus(): void {
    if (!this.disposed) this.term.focus();
  }

  selection(): string {
    return this.term.getSelection();
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
    if (this.fitFrame !== null) cancelAnimationFrame(this.fitFrame);
    this.fitFrame = null;
    // The process is killed, its batches acknowledged and every listener dropped.
    this.owned.dispose();
    this.dropRenderer();
    this.term.dispose();
    this.element.remove();
    // The emulator's buffers and elements are garbage now, and a lot of it.
    releaseMemory().catch(() => {});
  }

  // ---- process ---------------------------------------------------------

  private processTarget(): ProcessTarget {
    if (this.source.kind === "ssh") return { kind: "connection", connectionId: this.source.connectionId, keepAlive: this.env.keepAlive };
    const { command, args, env } = this.source.profile;
    return { kind: "command", command, args, env, cwd: this.startCwd ?? null };
  }

  /**
   * Starts the process at the terminal's size (before the emulator opens, its initial size, which
   * the first fit corrects), ending the one before if there is one.
   */
  private start(): void {
    this.attempt++;
    this.settleFor(SETTLE_AFTER_START_MS);
    this.fitNow();
    this.process.start(this.processTarget(), this.term.cols, this.term.rows);
  }

  /** Writes output to the emulator; settles once the emulator has parsed it (the host's flow control waits for that). */
  private output(data: ProcessOutput): Promise<void> {
    if (!this.visible && !this.meta.activity && performance.now() >= this.settledAt) this.setMeta({ activity: true });
    this.pacer?.wrote(data.length);
    return new Promise<void>((resolve) => {
      this.term.write(data, () => {
        resolve();
        if (this.visible && !this.disposed && data.length <= RENDER_NOW_MAX) this.drawEcho();
      });
    });
  }

  private settleFor(ms: number): void {
    this.settledAt = Math.max(this.settledAt, performance.now() + ms);
  }

  /** Draws a small write at once rather than on the next animation frame, at most every few ms. */
  private drawEcho(): void {
    const now = performance.now();
    if (now - this.lastEarlyDraw < RENDER_NOW_GAP_MS) return;
    if (renderNow(this.term)) this.lastEarlyDraw = now;
  }

  private input(data: string): void {
    if (this.meta.exited) {
      if (data === "\r") this.restart();
      return;
    }
    this.process.write(data);
  }

  private exited(code: number): void {
    if (code === 0) {
      this.closed.fire();
      return;
    }
    // ssh's last lines tell a refused connection, an unknown host or a failed sign-in apart; they
    // are read once the emulator has parsed everything that came before the exit.
    const attempt = this.attempt;
    this.term.write("", () => {
      if (this.disposed || this.attempt !== attempt) return;
      this.term.write(exitMessage(this.isSsh, this.target, code, this.isSsh ? this.screenText(SSH_FAILURE_LINES) : ""));
    });
    this.setMeta({ exited: true, atPrompt: false });
  }

  restart(): void {
    if (this.disposed) return;
    this.oscTitle = "";
    this.setMeta({ exited: false, atPrompt: false, title: this.baseTitle });
    if (this.isSsh) this.term.write("\r\n");
    else this.term.reset();
    this.start();
  }

  // ---- size ------------------------------------------------------------

  scheduleFit(): void {
    if (this.disposed) return;
    if (this.fitFrame !== null) cancelAnimationFrame(this.fitFrame);
    this.fitFrame = requestAnimationFrame(() => {
      this.fitFrame = null;
      this.fitNow();
    });
  }

  fitNow(): void {
    if (!this.opened || this.disposed) return;
    if (this.element.clientWidth < MIN_FIT_PX || this.element.clientHeight < MIN_FIT_PX) return;
    try {
      this.fit.fit();
    } catch {
      return;
    }
    this.process.resize(this.term.cols, this.term.rows);
  }

  // ---- keys, clipboard, mouse ---------------------------------------------

  /**
   * Whether the emulator may process the key event. On Windows Ctrl+V pastes; on Linux it
   * reaches the program (literal-next, block selection) and Ctrl+Shift+V pastes, as in the
   * desktop's other terminals. Shift+Insert pastes on both.
   */
  handleKey(event: KeyboardEvent, platform: DesktopPlatform = desktopPlatform()): boolean {
    if (event.type !== "keydown") return true;
    if (this.env.isAppShortcut(event)) return false;
    const ctrl = event.ctrlKey && !event.altKey && !event.metaKey;
    const key = keyName(event);
    if (ctrl && key === "c" && this.term.hasSelection()) {
      writeClipboard(this.term.getSelection()).catch(() => {});
      this.term.clearSelection();
      event.preventDefault();
      return false;
    }
    if (ctrl && key === "v" && platform === "windows") return false;
    if (ctrl && key === "v" && event.shiftKey) {
      // WebKitGTK has no paste binding for this chord: read the clipboard ourselves.
      event.preventDefault();
      readClipboard()
        .then((text) => {
          if (text !== "") this.paste(text);
        })
        .catch(() => {});
      return false;
    }
    if (key === "Insert" && event.shiftKey && !event.ctrlKey && !event.altKey) return false;
    if (key === "Insert" && ctrl && !event.shiftKey && this.term.hasSelection()) {
      writeClipboard(this.term.getSelection()).catch(() => {});
      return false;
    }
    return true;
  }

  private rightButton(event: MouseEvent): void {
    event.preventDefault();
    if (this.env.rightClick === "paste") {
      if (this.term.hasSelection()) {
        writeClipboard(this.term.getSelection()).catch(() => {});
        this.term.clearSelection();
      } else {
        readClipboard()
          .then((text) => {
            if (text !== "") this.paste(text);
          })
          .catch(() => {});
      }
    } else if (this.env.rightClick === "menu") {
      this.contextMenu.fire(event);
    }
  }

  /**
   * On Linux the middle button pastes the primary selection, as in the desktop's other terminals,
   * unless the program asks for mouse events (Shift still pastes then). The engine's own handling
   * of the button, which pastes the clipboard, never sees the press.
   */
  middleButton(event: MouseEvent, platform: DesktopPlatform = desktopPlatform()): void {
    if (event.button !== 1 || platform === "windows") return;
    if (this.term.modes.mouseTrackingMode !== "none" && !event.shiftKey) return;
    event.preventDefault();
    event.stopPropagation();
    if (event.type !== "mousedown") return;
    readPrimary()
      .then((text) => {
        if (text !== "") this.paste(text);
      })
      .catch(() => {});
  }

  private pasteEvent(event: ClipboardEvent): void {
    event.preventDefault();
    event.stopPropagation();
    const text = event.clipboardData?.getData("text/plain") ?? "";
    if (text !== "") this.paste(text);
  }

  /** Pastes text through the emulator (bracketed paste, line endings) after filtering it. */
  paste(text: string): void {
    if (this.disposed) return;
    const safe = sanitizePaste(text);
    if (safe !== "") this.term.paste(safe);
  }

  send(text: string): void {
    if (this.disposed) return;
    if (text.endsWith("\r")) {
      this.paste(text.slice(0, -1));
      this.process.write("\r");
    } else {
      this.paste(text);
    }
    this.focus();
  }

  screenText(lines = 1500): string {
    const buffer = this.term.buffer.active;
    const out: string[] = [];
    for (let i = Math.max(0, buffer.length - lines); i < buffer.length; i++) {
      const line = buffer.getLine(i);
      if (!line) continue;
      // A row is trimmed only where its line ends: a space the program printed in the last column
      // of a row that wraps belongs between that row's text and the next one's.
      const text = line.translateToString(true);
      if (line.isWrapped && out.length > 0) out[out.length - 1] += text;
      else out.push(text);
    }
    const trimmed = out.map((text) => text.replace(/\s+$/, ""));
    while (trimmed.length > 0 && trimmed[trimmed.length - 1] === "") trimmed.pop();
    return trimmed.join("\n");
  }

  applyOptions(options: EmulatorOptionBag, changes: SessionEnvChanges = {}): void {
    this.env = { ...this.env, ...changes, options };
    const current = this.term.options as Record<string, unknown>;
    for (const [key, value] of Object.entries(options)) {
      if (JSON.stringify(current[key]) !== JSON.stringify(value)) current[key] = value;
    }
    this.scheduleFit();
  }

  // ---- renderer --------------------------------------------------------

  private loadRenderer(): void {
    // Without a GPU the host draws the page on the CPU, where the DOM renderer is the faster one;
    // the WebGL renderer's code is then never loaded.
    if (!this.opened || this.disposed || this.webgl || this.webglLoading || !usesWebgl()) return;
    this.webglLoading = true;
    import("@xterm/addon-webgl").then(
      ({ WebglAddon }) => {
        this.webglLoading = false;
        if (!this.opened || this.disposed || this.webgl || !usesWebgl()) return;
        try {
          const webgl = new WebglAddon();
          webgl.onContextLoss(() => {
            webgl.dispose();
            if (this.webgl === webgl) this.webgl = null;
          });
          this.term.loadAddon(webgl);
          this.webgl = webgl;
        } catch {
          this.webgl = null;
        }
      },
      () => {
        this.webglLoading = false;
      },
    );
  }

  private dropRenderer(): void {
    const webgl = this.webgl;
    this.webgl = null;
    if (webgl) {
      try {
        webgl.dispose();
      } catch {
        // already gone with its context
      }
    }
  }

  // ---- meta ------------------------------------------------------------

  private setCwd(path: string): void {
    if (path === this.meta.cwd) return;
    this.setMeta({ cwd: path, title: this.titleFor(path) });
  }

  private refreshTitle(): void {
    this.setMeta({ title: this.titleFor(this.meta.cwd) });
  }

  private titleFor(cwd: string | undefined): string {
    return computeTitle({ ssh: this.isSsh, baseTitle: this.baseTitle, oscTitle: this.oscTitle, cwd });
  }

  private setMeta(change: Partial<SessionMeta>): void {
    let changed = false;
    for (const [key, value] of Object.entries(change) as [keyof SessionMeta, unknown][]) {
      if (this.meta[key] !== value) changed = true;
    }
    if (!changed) return;
    this.meta = { ...this.meta, ...change };
    this.changed.fire({ ...this.meta });
  }
}
