import { listenLocal } from "./events";
import { host, type ChannelHandler, type HostChannel } from "./host";
import { previewInvoke } from "./preview";
import { LocalChannel } from "./previewChannel";

/** Calls a host command; resolves with its result, rejects with its error text. */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const h = host();
  if (h) return h.invoke(command, args) as Promise<T>;
  return previewInvoke(command, args) as Promise<T>;
}

/** Subscribes to a host event; the handler gets the payload. Returns the unsubscribe function. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  const h = host();
  if (h) return h.listen(event, handler as (payload: unknown) => void);
  return listenLocal(event, handler as (payload: unknown) => void);
}

/** A channel for streamed replies, passed to a command as an argument. */
export function channel(handler: ChannelHandler): HostChannel {
  const h = host();
  if (h) return h.channel(handler);
  return new LocalChannel(handler);
}
