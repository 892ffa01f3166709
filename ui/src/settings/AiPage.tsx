import { unavailableText } from "../keymap/availability";

/** The assistant is not in this build: the page says so and offers nothing to change. */
export function AiPage() {
  return <p className="settings-muted">{unavailableText("toggleAI") ?? "The AI assistant isn't available in this version yet."}</p>;
}
