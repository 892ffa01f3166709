import { describe, expect, it } from "vitest";
import { answerBlocks, directionRuns, isShellLanguage, paragraphsDirection, parseInline, splitParagraphs, splitSegments, textDirection } from "./answerText";

describe("splitSegments", () => {
  it.each([
    ["plain text", "Hello\nthere", [{ type: "text", text: "Hello\nthere" }]],
    [
      "a fenced block between text",
      "Run this:\n```bash\nls -la\n```\nDone.",
      [
        { type: "text", text: "Run this:" },
        { type: "code", language: "bash", code: "ls -la" },
        { type: "text", text: "Done." },
      ],
    ],
    ["an indented fence with an upper-case language", "  ```PowerShell  \nGet-ChildItem\n  ```", [{ type: "code", language: "powershell", code: "Get-ChildItem" }]],
    ["an unterminated fence still makes a block", "Try:\n```\necho hi\necho there", [{ type: "text", text: "Try:" }, { type: "code", language: "", code: "echo hi\necho there" }]],
    ["lines inside a block stay untouched", "```\n  indented  \n\n**not bold**\n```", [{ type: "code", language: "", code: "  indented  \n\n**not bold**" }]],
    ["empty text between blocks is dropped", "```sh\na\n```\n\n```sh\nb\n```", [{ type: "code", language: "sh", code: "a" }, { type: "code", language: "sh", code: "b" }]],
  ])("%s", (_, content, segments) => {
    expect(splitSegments(content)).toEqual(segments);
  });
});

describe("isShellLanguage", () => {
  it.each([
    ["", true],
    ["bash", true],
    ["powershell", true],
    ["cmd", true],
    ["python", false],
    ["json", false],
  ])("%j → %s", (language, shell) => {
    expect(isShellLanguage(language)).toBe(shell);
  });
});

describe("writing direction", () => {
  it.each([
    ["English", "ltr"],
    ["שלום עולם", "rtl"],
    ["ls -la שלום", "ltr"], // more Latin letters than Hebrew
    ["123 !?", "ltr"],
    ["مرحبا", "rtl"],
  ])("%j is %s", (text, direction) => {
    expect(textDirection(text)).toBe(direction);
  });

  it.each<[string, string, Array<[string, string]>]>([
    [
      "a Hebrew answer with one English line in the middle is three runs",
      "זו תשובה בעברית\nThis line is English only\nועוד שורה בעברית",
      [
        ["rtl", "זו תשובה בעברית"],
        ["ltr", "This line is English only"],
        ["rtl", "ועוד שורה בעברית"],
      ],
    ],
    ["a line mixing a Hebrew word with English words stays right-to-left", "שלום לכולם, הנה הסבר\nrun the ls command עכשיו", [["rtl", "שלום לכולם, הנה הסבר\nrun the ls command עכשיו"]]],
    ["a line without letters takes the previous line's direction", "Hello\n123\nשלום\n---", [["ltr", "Hello\n123"], ["rtl", "שלום\n---"]]],
    ["empty lines at a run's ends are dropped", "Hello\n\nשלום עולם יפה\n\nWorld", [["ltr", "Hello"], ["rtl", "שלום עולם יפה"], ["ltr", "World"]]],
  ])("%s", (_, text, runs) => {
    expect(directionRuns(text).map((r) => [r.direction, r.text])).toEqual(runs);
  });
});

describe("parseInline", () => {
  it.each([
    ["plain", "just text", [{ type: "text", text: "just text" }]],
    ["inline code", "run `ls -la` now", [{ type: "text", text: "run " }, { type: "code", text: "ls -la" }, { type: "text", text: " now" }]],
    ["bold", "**careful**", [{ type: "bold", children: [{ type: "text", text: "careful" }] }]],
    ["italics", "an *important* word", [{ type: "text", text: "an " }, { type: "italic", children: [{ type: "text", text: "important" }] }, { type: "text", text: " word" }]],
    ["a lone asterisk before a space is text", "2 * 3 = 6", [{ type: "text", text: "2 * 3 = 6" }]],
    ["a link keeps its text and address", "see [the docs](https://example.com/a)", [{ type: "text", text: "see " }, { type: "link", text: "the docs", url: "https://example.com/a" }]],
    ["a link to another scheme stays text", "[click](javascript:alert(1))", [{ type: "text", text: "[click](javascript:alert(1))" }]],
    ["markup stays text", '<img src=x onerror="alert(1)"><b>hi</b>', [{ type: "text", text: '<img src=x onerror="alert(1)"><b>hi</b>' }]],
    ["code inside bold", "**use `rm`**", [{ type: "bold", children: [{ type: "text", text: "use " }, { type: "code", text: "rm" }] }]],
    ["line breaks stay", "one\ntwo", [{ type: "text", text: "one\ntwo" }]],
  ])("%s", (_, text, parts) => {
    expect(parseInline(text)).toEqual(parts);
  });
});

describe("paragraphs", () => {
  it.each<[string, string, string[]]>([
    ["blank lines part paragraphs", "one\n\ntwo\n \nthree", ["one", "two", "three"]],
    ["single line breaks stay inside", "one\nstill one\n\ntwo", ["one\nstill one", "two"]],
    ["runs of blank lines and blank ends leave nothing behind", "\n\none\n\n\n\ntwo\n\n", ["one", "two"]],
    ["no text, no paragraphs", " \n\n ", []],
  ])("%s", (_, text, paragraphs) => {
    expect(splitParagraphs(text)).toEqual(paragraphs);
  });

  it("takes the direction of the whole text, not of each paragraph", () => {
    const paragraphs = splitParagraphs("שלום עולם, זו תשובה ארוכה בעברית\n\nls -la");
    expect(paragraphsDirection(paragraphs)).toBe("rtl");
    expect(directionRuns(paragraphs[1], paragraphsDirection(paragraphs))).toEqual([{ direction: "ltr", text: "ls -la" }]);
  });
});

describe("CRLF line ends read like line feeds", () => {
  // Each text written with LF; it is read again with every line end a CRLF, and with every other one.
  const crlfEverywhere = (text: string) => text.replace(/\n/g, "\r\n");
  const crlfEveryOther = (text: string) => {
    let n = 0;
    return text.replace(/\n/g, () => (n++ % 2 === 0 ? "\r\n" : "\n"));
  };
  it.each<[string, string]>([
    ["paragraphs", "First paragraph.\n\nSecond one\nstill second.\n\n\nThird.\n"],
    ["a fence with a language", "Run this:\n```bash\nls -la\n\necho done\n```\nDone."],
    ["an indented fence left open", "Try:\n  ```PowerShell  \nGet-ChildItem\n"],
    ["a blank line of spaces and tabs", "a\n \t\nb\n  \n\nc"],
    ["right-to-left paragraphs", "זו תשובה בעברית\nThis line is English only\n\nשלום"],
  ])("%s", (_, text) => {
    const lf = answerBlocks(text);
    expect(answerBlocks(crlfEverywhere(text))).toEqual(lf);
    expect(answerBlocks(crlfEveryOther(text))).toEqual(lf);
  });

  it.each<[string, string, ReturnType<typeof answerBlocks>]>([
    ["a carriage return inside a line", "50%\r100%", [{ type: "paragraph", text: "50%\r100%", direction: "ltr" }]],
    ["a carriage return before a CRLF", "a\r\r\nb", [{ type: "paragraph", text: "a\r\nb", direction: "ltr" }]],
    ["a line of a lone carriage return does not part paragraphs", "a\n\r\r\nb", [{ type: "paragraph", text: "a\n\r\nb", direction: "ltr" }]],
    ["in code", "```\nx\ry\r\r\n```", [{ type: "code", language: "", code: "x\ry\r" }]],
  ])("a carriage return that ends no line stays: %s", (_, text, blocks) => {
    expect(answerBlocks(text)).toEqual(blocks);
  });
});
