import type { ChannelHandler, HostChannel } from "./host";

/** A channel that lives inside the page, for the preview backend. */
export class LocalChannel implements HostChannel {
  private static next = 1;
  readonly id = LocalChannel.next++;
  private closed = false;

  constructor(private readonly handler: ChannelHandler) {}

  toJSON() {
    return { __orvaneChannel: this.id };
  }

  close(): void {
    this.closed = true;
  }

  get isClosed(): boolean {
    return this.closed;
  }

  /** Hands one message to the receiver; settles when the receiver has consumed it. */
  async deliver(message: unknown): Promise<void> {
    if (this.closed) return;
    await this.handler(message);
  }
}
