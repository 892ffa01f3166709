// A stand-in for the native host's page transport, for tests.

import { vi } from "vitest";
import type { ChannelHandler, OrvaneHost } from "../bridge/host";

export interface FakeHost extends OrvaneHost {
  /** Delivers a message on a channel; resolves with what the page's handler returned. */
  send(channelId: number, message: unknown): unknown;
  emit(event: string, payload: unknown): void;
  openChannels(): number[];
  invoke: ReturnType<typeof vi.fn<(command: string, args: Record<string, unknown>) => Promise<unknown>>>;
  shell: ReturnType<typeof vi.fn<(op: string, args?: Record<string, unknown>) => Promise<unknown>>>;
}

export type Responder = (command: string, args: Record<string, unknown>) => unknown;

export function installFakeHost(respond: Responder = () => null, label = "main"): FakeHost {
  const channels = new Map<number, ChannelHandler>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let nextChannel = 0;
  const fake: FakeHost = {
    windowLabel: label,
    ptyKind: "posix",
    invoke: vi.fn(async (command: string, args: Record<string, unknown>) => respond(command, args)),
    channel(handler) {
      const id = ++nextChannel;
      channels.set(id, handler);
      return { id, toJSON: () => ({ __orvaneChannel: id }), close: () => void channels.delete(id) };
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => void listeners.get(event)?.delete(handler);
    },
    shell: vi.fn(async () => null),
    send(channelId, message) {
      const handler = channels.get(channelId);
      if (!handler) throw new Error(`channel ${channelId} is closed`);
      return handler(message);
    },
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    openChannels: () => [...channels.keys()],
  };
  window.__ORVANE__ = fake;
  return fake;
}

export function removeFakeHost(): void {
  delete window.__ORVANE__;
}

/** The channel id a command argument serialises to. */
export function channelId(arg: unknown): number {
  return (JSON.parse(JSON.stringify(arg)) as { __orvaneChannel: number }).__orvaneChannel;
}
