// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { resetSettingsModule } from "../store/settings";
import { getState, initialState, setState, store } from "../store/store";
import { channelId, installFakeHost, removeFakeHost, type FakeHost, type Responder } from "../testing/fakeHost";
import { renderRoot, stubMatchMedia, stubScrollIntoView, type PageRoot } from "../testing/pageStubs";
import { AiPanel, aiWidthAt } from "./AiPanel";
import { aiStore, resetAi, sendChat } from "./aiStore";
import { AnswerView } from "./AnswerView";
import { untilDrawn } from "./untilDrawn";

let page: PageRoot | null = null;

beforeAll(() => {
  stubMatchMedia();
  stubScrollIntoView();
});

afterEach(async () => {
  await page?.unmount();
  page = null;
  removeFakeHost();
  resetAi();
  resetSettingsModule();
  store.setState(initialState());
});

let host: FakeHost;

async function render(respond: Responder) {
  host = installFakeHost(respond);
  page = renderRoot();
  await act(async () => page!.root.render(<AiPanel />));
  await act(async () => {});
  return page.host;
}

const byTestId = (id: string) => page!.host.querySelector<HTMLElement>(`[data-testid="${id}"]`);

describe("the AI panel", () => {
  it("asks for a key while none is stored, naming the provider and where the key goes", async () => {
    const host = await render((c) => (c === "ai_has_key" ? false : null));
    expect(host.querySelector("h3")!.textContent).toBe("Connect Quorix");
    expect(byTestId("ai-key-entry")!.textContent).toContain("It's kept in your keyring.");
    expect((byTestId("ai-key-save") as HTMLButtonElement).disabled).toBe(true);
    expect(byTestId("ai-input")).toBeNull();
  });

  it("with a key, offers the models with the automatic choice first and the three suggestions", async () => {
    const host = await render((c) => (c === "ai_has_key" ? true : c === "ai_models" ? [{ id: "small", contextLength: null }, { id: "default-coding", contextLength: 1 }] : null));
    expect([...host.querySelectorAll('[data-testid="ai-model"] option')].map((o) => o.textContent)).toEqual(["Automatic (default-coding)", "small", "default-coding"]);
    expect([...host.querySelectorAll(".ai-suggestion")].map((b) => [b.textContent, b.getAttribute("dir")])).toEqual([
      ["Explain the screen", null],
      ["Fix the last error", null],
      ["מה אפשר לעשות כאן?", "rtl"],
    ]);
    expect((byTestId("ai-clear") as HTMLButtonElement).disabled).toBe(true);
  });

  it("an error that points to the settings offers to open them", async () => {
    const noAddress = "This build has no address for the Quorix service. In AI Settings, choose the OpenAI-compatible provider and enter your service's endpoint URL.";
    await render((c) => (c === "ai_has_key" ? true : c === "ai_models" ? Promise.reject(noAddress) : null));
    expect(byTestId("ai-error")!.textContent).toBe(`${noAddress} Open AI settings`);
    await act(async () => byTestId("ai-error-settings")!.click());
    expect(getState().modal).toEqual({ kind: "settings", section: "ai" });
  });

  it("draws a captured run with its exit code and notes", async () => {
    await render((c) => (c === "ai_has_key" ? true : c === "ai_models" ? [{ id: "m", contextLength: null }] : null));
    await act(async () =>
      aiStore.setState({
        messages: [
          { id: "m1", role: "command", content: "", command: "true", shell: "sh", cutLines: 0, stillRunning: false, exitCode: 0 },
          { id: "m2", role: "command", content: "y", command: "yes", shell: "sh", cutLines: 70, stillRunning: true, exitCode: null },
        ],
      }),
    );
    expect([...page!.host.querySelectorAll('[data-testid="ai-command"]')].map((e) => e.textContent)).toEqual([
      "❯ true(no output)Exit code 0",
      "❯ yesyThe output was long: 70 lines were cut from the middle.The command was still running; this is the output so far.",
    ]);
  });
});

// The test runner turns style sheets into empty modules, so read the file itself.
type NodeFs = { readFileSync(path: string, encoding: "utf8"): string };
const nodeProcess = (globalThis as unknown as { process: { getBuiltinModule(name: string): unknown; cwd(): string } }).process;
const aiCssPath = `${nodeProcess.cwd()}/src/ai/ai.css`;
const aiCss = (nodeProcess.getBuiltinModule("node:fs") as NodeFs).readFileSync(aiCssPath, "utf8");

describe("the conversation's rows", () => {
  it("never shrink below their own height when the conversation outgrows the panel", async () => {
    const style = document.createElement("style");
    style.textContent = aiCss;
    document.head.append(style);
    try {
      await render((c) => (c === "ai_has_key" ? true : c === "ai_models" ? [{ id: "m", contextLength: null }] : null));
      await act(async () =>
        aiStore.setState({
          messages: [
            { id: "m1", role: "user", content: "What is here?" },
            { id: "m2", role: "command", content: "a\nb", command: "ls", shell: "sh", cutLines: 0, stillRunning: false, exitCode: 0 },
            { id: "m3", role: "assistant", content: "Two files." },
          ],
        }),
      );
      const list = byTestId("ai-messages")!;
      expect(getComputedStyle(list).overflowY).toBe("auto");
      const rows = [...list.children].filter((e) => e instanceof HTMLElement && e.dataset.testid);
      expect(rows.map((e) => (e as HTMLElement).dataset.testid)).toEqual(["ai-user", "ai-command", "ai-answer"]);
      for (const row of rows) expect([getComputedStyle(row).flexShrink, getComputedStyle(row).flex]).toContain("0");
    } finally {
      style.remove();
    }
  });
});

describe("an answer while it streams", () => {
  // Enough paragraphs to fill more than one group of blocks, a code block among them, a
  // right-to-left paragraph and inline formatting; sent in pieces that cut lines, the blank lines
  // between paragraphs and the fences.
  const answer =
    Array.from({ length: 70 }, (_, i) => `Paragraph **${i}** with \`code\` and [a link](https://e.example/${i}).`).join("\n\n") +
    "\n\nשלום, זו פסקה בעברית\n\n```sh\nls -la\necho done\n```\nThe end\n\nand a last line";
  const pieces = answer.match(/[\s\S]{1,23}/g)!;

  async function streamed() {
    await render((c) => (c === "ai_has_key" ? true : c === "ai_models" ? [{ id: "m", contextLength: null }] : null));
    await act(async () => void sendChat("q"));
    const events = channelId(host.invoke.mock.calls.find(([c]) => c === "ai_chat")![1].onEvent);
    return (text: string) => act(async () => void host.send(events, { kind: "token", text }));
  }

  it("keeps the elements of finished paragraphs and code blocks: only the open one changes", async () => {
    const token = await streamed();
    const half = Math.floor(pieces.length / 2);
    for (const piece of pieces.slice(0, half)) await token(piece);
    const answerElement = byTestId("ai-answer")!;
    await untilDrawn(answerElement);
    // All but the last two children may still change (the open paragraph and the one before it).
    const shown = [...answerElement.children].slice(0, -2);
    expect(shown.length).toBeGreaterThan(30);
    const changes: MutationRecord[] = [];
    const observer = new MutationObserver((records) => changes.push(...records.filter((r) => shown.some((e) => e.contains(r.target)))));
    observer.observe(answerElement, { subtree: true, childList: true, characterData: true, attributes: true });
    for (const piece of pieces.slice(half)) await token(piece);
    await untilDrawn(answerElement);
    observer.disconnect();
    expect(changes).toEqual([]);
    expect([...answerElement.children].slice(0, shown.length)).toEqual(shown);
    shown.forEach((element, i) => expect(answerElement.children[i]).toBe(element));
  });

  it("ends with exactly what the whole answer draws at once", async () => {
    const token = await streamed();
    for (const piece of pieces) await token(piece);
    await act(async () => void host.send(channelId(host.invoke.mock.calls.find(([c]) => c === "ai_chat")![1].onEvent), { kind: "done" }));
    await untilDrawn(byTestId("ai-answer")!);
    const streamedHtml = byTestId("ai-answer")!.outerHTML;
    const whole = renderRoot();
    await act(async () => whole.root.render(<AnswerView content={answer} />));
    await untilDrawn(whole.host);
    expect(streamedHtml).toBe(whole.host.querySelector('[data-testid="ai-answer"]')!.outerHTML);
    expect(streamedHtml).toContain('dir="rtl"');
    await whole.unmount();
  });
});

describe("the panel's width", () => {
  it.each([
    [1000, 1600, 600],
    [1500, 1600, 300],
    [100, 1600, 900],
  ])("a pointer at %i with the right edge at %i gives %i", (x, right, width) => {
    expect(aiWidthAt(x, right)).toBe(width);
  });

  it("follows the saved setting", async () => {
    setState({ settings: { ...getState().settings, panels: { ...getState().settings.panels, aiWidth: 520 } } });
    await render(() => false);
    expect(byTestId("ai-panel")!.style.width).toBe("520px");
  });
});
