import { describe, expect, it } from "vitest";
import { FALLBACK_ROWS, FONT_FACES, generateTable, parseSchemes, renderFontFace } from "../../scripts/themes/generate.mjs";

const row = (c: string) => Array(22).fill(c).join(",");

function quietLog() {
  const lines: string[] = [];
  return { lines, log: { log: (m: string) => lines.push(m), warn: (m: string) => lines.push(`warn ${m}`) } };
}

describe("scheme file parsing", () => {
  it("keeps well-formed rows in file order and reports the rest", () => {
    const text = [
      `Zeta\t${row("AABBCC")}`,
      "",
      `alpha\t${row("000000")}`,
      `Short\t${Array(21).fill("000000").join(",")}`,
      `Bad\t${row("00000g")}`,
      "NoTab",
      `alpha\t${row("111111")}`,
    ].join("\r\n");
    const { rows, problems } = parseSchemes(text);
    expect(rows).toEqual([
      ["Zeta", row("aabbcc")],
      ["alpha", row("000000")],
    ]);
    expect(problems).toHaveLength(4);
  });
});

describe("table generation", () => {
  function memoryFiles(initial: Record<string, string>) {
    const files = new Map(Object.entries(initial));
    return {
      files,
      io: {
        readText: (path: string) => files.get(path) ?? null,
        writeText: (path: string, content: string) => void files.set(path, content),
      },
    };
  }

  it("falls back to the two default rows and says so when the file is missing", () => {
    const { files, io } = memoryFiles({});
    const { lines, log } = quietLog();
    const result = generateTable({ schemesFile: "/x/missing.tsv", into: "/out", log, files: io });
    expect(result.source).toBe("fallback");
    expect(result.rows.map(([name]) => name)).toEqual(["Catppuccin Latte", "Catppuccin Mocha"]);
    expect(lines.some((line) => line.startsWith("warn") && line.includes("Catppuccin Mocha"))).toBe(true);
    const module = files.get("/out/table.ts")!;
    expect(module).toContain('THEME_TABLE_SOURCE: "schemes" | "fallback" = "fallback"');
    expect(module).toContain(`["Catppuccin Mocha", "${FALLBACK_ROWS[1][1]}"]`);
  });

  it("writes the rows of a scheme file", () => {
    const { files, io } = memoryFiles({ "/x/s.tsv": `One\t${row("123456")}\nTwo "quoted"\t${row("abcdef")}\n` });
    const result = generateTable({ schemesFile: "/x/s.tsv", into: "/out", log: quietLog().log, files: io });
    expect(result.source).toBe("schemes");
    expect(files.get("/out/table.ts")).toContain(`["Two \\"quoted\\"", "${row("abcdef")}"]`);
  });
});

describe("font faces", () => {
  it("limits the Hebrew face to the Hebrew ranges and blocks rendering until load", () => {
    const hebrew = FONT_FACES.filter((face) => face.family === "Orvane Hebrew");
    expect(hebrew.map((face) => face.weight)).toEqual([400, 700]);
    for (const face of hebrew) {
      const css = renderFontFace(face);
      expect(css).toContain("unicode-range: U+0590-05FF, U+FB1D-FB4F;");
      expect(css).toContain("font-display: block;");
    }
  });
});
