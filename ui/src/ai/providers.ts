// The chat services the assistant can talk to. The host takes provider and endpoint as plain
// arguments; this table is only what the settings offer.

import { QUORIX_BASE_URL } from "../core/settings";

export interface AiProvider {
  id: string;
  name: string;
  /** The endpoint a newly chosen provider starts with; empty means the address built into the program. */
  baseURL: string;
  /** Where a key is obtained; none when the service is the user's own. */
  keyURL: string | null;
}

export const PROVIDERS: readonly AiProvider[] = [
  { id: "quorix", name: "Quorix", baseURL: QUORIX_BASE_URL, keyURL: null },
  { id: "openAICompatible", name: "OpenAI-compatible", baseURL: "https://api.openai.com/v1", keyURL: null },
];

/** The provider row for an id; an unknown id is shown under its own name with no defaults. */
export function providerById(id: string): AiProvider {
  return PROVIDERS.find((p) => p.id === id) ?? { id, name: id, baseURL: "", keyURL: null };
}

/** The model an automatic choice takes: Quorix's coding model when listed, else the first one. */
export function preferredModel(models: readonly { id: string }[], provider: string): string | null {
  if (provider === "quorix" && models.some((m) => m.id === "default-coding")) return "default-coding";
  return models[0]?.id ?? null;
}
