// One host terminal process as the UI sees it: starting it (a command, or a saved connection the
// host turns into one), its input, its size, its output and its end. It knows nothing of the page
// or the emulator: the host is reached through `ProcessHost`, and output goes to the sink its
// owner gives, whose promise is the host's acknowledgement of the batch (flow control).

import { Emitter, type Disposable, type Event } from "./disposable";
import { errorText } from "./errorText";
import type { PtySpec } from "./types";

/** Output as bytes, or as a string when the host found the bytes to be UTF-8 text. */
export type ProcessOutput = Uint8Array | string;

/**
 * Takes one output batch. The host counts the batch as consumed (and may send more) once the
 * returned promise settles, or at once when nothing is returned.
 */
export type OutputSink = (data: ProcessOutput) => void | Promise<unknown>;

export interface SpawnedProcess {
  readonly id: number;
  /** Stops delivering this process's output and exit code. */
  close(): void;
}

/** The host commands one process needs. */
export interface ProcessHost {
  launchConnection(connectionId: string, cols: number, rows: number, keepAlive: boolean): Promise<PtySpec>;
  spawn(spec: PtySpec, onData: OutputSink, onExit: (code: number) => void): Promise<SpawnedProcess>;
  write(id: number, data: string): Promise<unknown>;
  resize(id: number, cols: number, rows: number): Promise<unknown>;
  kill(id: number): Promise<unknown>;
  /** The folder the process works in now, where the system can tell; else null. */
  folder(id: number): Promise<string | null>;
}

/** What to run: a command, or a saved connection the host makes the command for. */
export type ProcessTarget =
  | { kind: "command"; command: string; args: string[]; env: Record<string, string>; cwd: string | null }
  | { kind: "connection"; connectionId: string; keepAlive: boolean };

/**
 * idle: not started yet; starting: the launch or the spawn is on its way; running; exited: the
 * process ended (output it wrote before may still arrive); failed: it could not be started.
 */
export type ProcessState = "idle" | "starting" | "running" | "exited" | "failed" | "disposed";

/** The process never starts smaller than this, even in a tiny pane. */
export const MIN_COLS = 20;
export const MIN_ROWS = 5;

/**
 * Input (in UTF-8 bytes) held for a process that is not up yet: keys typed while it starts and a
 * paste of a screenful or two. A write that does not fit is refused whole, as the host refuses
 * input its own queue has no room for.
 */
export const PENDING_INPUT_LIMIT = 64 * 1024;

export const INPUT_NOT_STARTED = "The terminal is still starting and can't hold more input; the paste was not sent.";

/** The byte a terminal sends for Ctrl+C. */
const INTERRUPT = "\x03";

/** The length of `text` in UTF-8 (a lone surrogate is sent as U+FFFD, three bytes). */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit < 0xdc00 && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i++;
    } else bytes += 3;
  }
  return bytes;
}

/** One start of the process; a restart leaves it behind as a whole. */
class Run {
  spawned: SpawnedProcess | null = null;
  exited = false;
  /** Acknowledgements of batches handed to the sink that have not gone back to the host yet. */
  readonly unacknowledged = new Set<() => void>();
}

export class ProcessClient implements Disposable {
  private run: Run | null = null;
  private current: ProcessState = "idle";
  /** The terminal's size, and the size the running process was last given. */
  private cols = 0;
  private rows = 0;
  private sentCols = 0;
  private sentRows = 0;
  /** Input waiting for the process to come up, in the order written. */
  private pending: string[] = [];
  private pendingBytes = 0;

  private readonly spawning = new Emitter<PtySpec>();
  private readonly startFailed = new Emitter<string>();
  private readonly exit = new Emitter<number>();
  private readonly notice = new Emitter<string>();

  /** The command is settled (for a connection: the host has made it) and is being spawned. */
  readonly onSpawning: Event<PtySpec> = this.spawning.event;
  /** The process could not be started; the host's reason. Input waiting for it was dropped. */
  readonly onStartFailed: Event<string> = this.startFailed.event;
  /** The process ended with this code. Output it wrote before may still follow. */
  readonly onExit: Event<number> = this.exit.event;
  /** Input that was not sent, and why: the host refused it, or too much waited for the start. */
  readonly onNotice: Event<string> = this.notice.event;

  constructor(
    private readonly host: ProcessHost,
    private readonly output: OutputSink,
  ) {}

  get state(): ProcessState {
    return this.current;
  }

  /** The host's id of the running process; null while none runs. */
  get id(): number | null {
    return this.current === "running" ? this.run!.spawned!.id : null;
  }

  /** The folder the running process works in now; null when none runs or the host cannot tell. */
  async folder(): Promise<string | null> {
    const id = this.id;
    if (id === null) return null;
    return this.host.folder(id).catch(() => null);
  }

  /**
   * Starts the process at the terminal's size (the process gets at least MIN_COLS × MIN_ROWS and
   * is then resized to it). A process that runs or is starting is ended first: this restarts it.
   */
  start(target: ProcessTarget, cols: number, rows: number): void {
    if (this.current === "disposed") return;
    this.end();
    const run = new Run();
    this.run = run;
    this.current = "starting";
    this.cols = cols;
    this.rows = rows;
    void this.bringUp(run, target, Math.max(MIN_COLS, cols), Math.max(MIN_ROWS, rows));
  }

  /**
   * Sends input to the running process. Before it is up the input waits (up to
   * PENDING_INPUT_LIMIT) and goes in order once it is; an ended process gets nothing.
   */
  write(data: string): void {
    switch (this.current) {
      case "running":
        this.send(this.run!, data);
        return;
      case "idle":
      case "starting":
        this.hold(data);
        return;
      default:
        return;
    }
  }

  /** The terminal's size; the running process is told when it differs from what it was given. */
  resize(cols: number, rows: number): void {
    this.cols = cols;
    this.rows = rows;
    if (this.current === "running") this.sendSize(this.run!);
  }

  /** Kills the process, stops its messages, acknowledges what it sent and drops every listener. */
  dispose(): void {
    if (this.current === "disposed") return;
    this.end();
    this.dropPending();
    this.current = "disposed";
    for (const emitter of [this.spawning, this.startFailed, this.exit, this.notice]) emitter.dispose();
  }

  private async bringUp(run: Run, target: ProcessTarget, cols: number, rows: number): Promise<void> {
    const left = () => this.run !== run;
    let spawned: SpawnedProcess;
    try {
      const spec: PtySpec =
        target.kind === "command"
          ? { command: target.command, args: target.args, env: target.env, cwd: target.cwd, cols, rows }
          : await this.host.launchConnection(target.connectionId, cols, rows, target.keepAlive);
      if (left()) return;
      this.spawning.fire(spec);
      if (left()) return;
      spawned = await this.host.spawn(
        spec,
        (data) => this.deliver(run, data),
        (code) => this.exited(run, code),
      );
    } catch (error) {
      if (left()) return;
      this.current = "failed";
      this.dropPending();
      this.startFailed.fire(errorText(error));
      return;
    }
    if (left()) {
      spawned.close();
      this.host.kill(spawned.id).catch(() => {});
      return;
    }
    run.spawned = spawned;
    // It may have ended before the spawn was answered; its input went with it.
    if (run.exited) return;
    this.current = "running";
    this.sentCols = cols;
    this.sentRows = rows;
    this.sendSize(run);
    const pending = this.pending;
    this.dropPending();
    for (const data of pending) this.send(run, data);
  }

  private deliver(run: Run, data: ProcessOutput): void | Promise<void> {
    if (run !== this.run) return; // a process left behind: its channels are being closed
    const consumed = this.output(data);
    if (!(consumed instanceof Promise)) return;
    return new Promise<void>((resolve) => {
      const acknowledge = () => {
        run.unacknowledged.delete(acknowledge);
        resolve();
      };
      run.unacknowledged.add(acknowledge);
      consumed.then(acknowledge, acknowledge);
    });
  }

  private exited(run: Run, code: number): void {
    if (run !== this.run || run.exited) return;
    // The channels stay open until the next start or dispose: output sent before the exit code
    // may still be on its way.
    run.exited = true;
    this.current = "exited";
    this.dropPending();
    this.exit.fire(code);
  }

  /** Leaves the current process behind: kills it if it runs, closes its channels and acknowledges its batches. */
  private end(): void {
    const run = this.run;
    if (!run) return;
    this.run = null;
    this.dropPending();
    if (run.spawned && !run.exited) this.host.kill(run.spawned.id).catch(() => {});
    run.spawned?.close();
    for (const acknowledge of [...run.unacknowledged]) acknowledge();
  }

  private send(run: Run, data: string): void {
    this.host.write(run.spawned!.id, data).catch((error: unknown) => {
      if (this.run === run && !run.exited) this.notice.fire(errorText(error));
    });
  }

  private hold(data: string): void {
    // Ctrl+C drops what waits and goes next, as the host does with input its program has not read.
    if (data === INTERRUPT) this.dropPending();
    const bytes = utf8Length(data);
    if (this.pendingBytes + bytes > PENDING_INPUT_LIMIT) {
      this.notice.fire(INPUT_NOT_STARTED);
      return;
    }
    this.pending.push(data);
    this.pendingBytes += bytes;
  }

  private dropPending(): void {
    this.pending = [];
    this.pendingBytes = 0;
  }

  private sendSize(run: Run): void {
    if (this.cols === this.sentCols && this.rows === this.sentRows) return;
    this.sentCols = this.cols;
    this.sentRows = this.rows;
    this.host.resize(run.spawned!.id, this.cols, this.rows).catch(() => {});
  }
}
