// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { installFakeHost, removeFakeHost } from "../testing/fakeHost";
import { renderRoot, stubMatchMedia, type PageRoot } from "../testing/pageStubs";
import { AnswerView } from "./AnswerView";
import { untilDrawn } from "./untilDrawn";

let page: PageRoot | null = null;

beforeAll(() => stubMatchMedia());

afterEach(async () => {
  await page?.unmount();
  page = null;
  removeFakeHost();
});

async function render(content: string) {
  installFakeHost();
  page = renderRoot();
  await act(async () => page!.root.render(<AnswerView content={content} />));
  await untilDrawn(page.host);
  return page.host;
}

const buttons = (block: Element) => [...block.querySelectorAll("button")].map((b) => b.textContent);

describe("an answer on screen", () => {
  it.each([
    ["python", ["Copy"]],
    ["powershell", ["Copy", "Insert", "Run"]],
    ["", ["Copy", "Insert", "Run"]],
  ])("a %j block offers %j", async (language, offered) => {
    const host = await render(`Try this:\n\`\`\`${language}\nprint(1)\n\`\`\``);
    const block = host.querySelector('[data-testid="ai-code"]')!;
    expect(block.querySelector("pre")!.textContent).toBe("print(1)");
    expect(buttons(block)).toEqual(offered);
    expect(block.querySelector(".ai-code-language")!.textContent).toBe(language || "shell");
  });

  it("an unterminated block still gets its buttons", async () => {
    const host = await render("```bash\nls -la");
    expect(buttons(host.querySelector('[data-testid="ai-code"]')!)).toEqual(["Copy", "Insert", "Run"]);
  });

  it("draws markup in the answer as text", async () => {
    const attack = '<img src=x onerror="window.hit=1"><script>window.hit=2</script>**<b>bold</b>** [x](https://e.example/"><i>)';
    const host = await render(attack);
    expect(host.querySelector("img, script, b, i")).toBeNull();
    expect(host.querySelector("strong")!.textContent).toBe("<b>bold</b>");
    expect(host.textContent).toContain('<img src=x onerror="window.hit=1">');
  });

  it("draws each run in its direction", async () => {
    const host = await render("זו תשובה בעברית\nThis line is English only\nועוד שורה בעברית");
    expect([...host.querySelectorAll("p")].map((p) => p.getAttribute("dir"))).toEqual(["rtl", "ltr", "rtl"]);
  });

  it("draws a long answer over a few frames, in order, and then all of it", async () => {
    installFakeHost();
    page = renderRoot();
    const paragraphs = Array.from({ length: 200 }, (_, i) => `${i} ${"word ".repeat(60)}`.trim());
    await act(async () => page!.root.render(<AnswerView content={paragraphs.join("\n\n")} />));
    const first = [...page.host.querySelectorAll("p")].map((p) => p.textContent);
    expect(first.length).toBeGreaterThan(0);
    expect(first.length).toBeLessThan(200);
    expect(first).toEqual(paragraphs.slice(0, first.length));
    await untilDrawn(page.host);
    expect([...page.host.querySelectorAll("p")].map((p) => p.textContent)).toEqual(paragraphs);
  });

  it("leaves the paragraphs already shown alone while the answer grows", async () => {
    const host = await render("First paragraph.\n\nSecond");
    const first = host.querySelector("p")!;
    const changes: MutationRecord[] = [];
    const observer = new MutationObserver((records) => changes.push(...records));
    observer.observe(first, { subtree: true, childList: true, characterData: true });
    await act(async () => page!.root.render(<AnswerView content={"First paragraph.\n\nSecond, longer\n\nThird"} />));
    await untilDrawn(host);
    observer.disconnect();
    expect(changes).toEqual([]);
    expect([...host.querySelectorAll("p")].map((p) => p.textContent)).toEqual(["First paragraph.", "Second, longer", "Third"]);
  });
});
