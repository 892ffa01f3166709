// The assistant's host commands. The key passes through ai_setKey only and is never kept here.

import { channel, invoke } from "../bridge";

export interface AiModel {
  id: string;
  contextLength: number | null;
}

/** A message of a chat request. */
export interface ChatMessage {
  role: string;
  content: string;
}

export type AiEvent = { kind: "token"; text: string } | { kind: "done" } | { kind: "error"; message: string };

export const aiHasKey = (provider: string) => invoke<boolean>("ai_has_key", { provider });
export const aiSetKey = (provider: string, key: string | null) => invoke<null>("ai_set_key", { provider, key });
export const aiModels = (provider: string, baseUrl: string) => invoke<AiModel[]>("ai_models", { provider, baseUrl });
export const aiCancel = (requestId: number) => invoke<null>("ai_cancel", { requestId });

/** Reads one message of the event channel; anything unexpected ends the answer with an error. */
export function toAiEvent(message: unknown): AiEvent {
  const m = message as { kind?: unknown; text?: unknown; message?: unknown } | null;
  if (m?.kind === "token" && typeof m.text === "string") return { kind: "token", text: m.text };
  if (m?.kind === "done") return { kind: "done" };
  if (m?.kind === "error") return { kind: "error", message: typeof m.message === "string" ? m.message : "The AI service reported an error." };
  return { kind: "error", message: "The AI service reported an error." };
}

export interface ChatStream {
  /** Stops delivering events of this request to the handler. */
  close(): void;
}

/**
 * Starts a chat request whose events reach `onEvent`; resolves once the host has started it and
 * rejects with the host's text when it could not. The channel closes after the final event.
 */
export async function aiChat(
  request: { requestId: number; provider: string; baseUrl: string; model: string; messages: ChatMessage[] },
  onEvent: (event: AiEvent) => void,
): Promise<ChatStream> {
  const events = channel((message) => {
    const event = toAiEvent(message);
    if (event.kind !== "token") events.close();
    onEvent(event);
  });
  try {
    await invoke<null>("ai_chat", { ...request, onEvent: events });
  } catch (error) {
    events.close();
    throw error;
  }
  return { close: () => events.close() };
}
