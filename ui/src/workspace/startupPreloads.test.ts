import { describe, expect, it } from "vitest";
import { startupPreloadTags, type BundleFile } from "../../scripts/startupPreloads";

const chunk = (fileName: string, facadeModuleId: string | null): BundleFile => ({ type: "chunk", fileName, facadeModuleId });
const asset = (fileName: string, ...originalFileNames: string[]): BundleFile => ({ type: "asset", fileName, originalFileNames });

const fonts = [
  asset("assets/orvane-hebrew-regular-3.ttf", "/ui/src/themes/generated/fonts/orvane-hebrew-regular.ttf"),
  asset("assets/orvane-mono-bold-2.ttf", "/ui/src/themes/generated/fonts/orvane-mono-bold.ttf"),
  asset("assets/orvane-mono-regular-1.ttf", "/ui/src/themes/generated/fonts/orvane-mono-regular.ttf"),
];

describe("start-up preloads", () => {
  it("links the emulator's chunk and the first terminal's faces, in a fixed order, under the base", () => {
    const files = [
      chunk("assets/index-0.js", "/ui/index.html"),
      asset("assets/orvane-mono-icons-9.ttf", "/ui/src/themes/generated/fonts/orvane-mono-icons.ttf"),
      asset("assets/orvane-hebrew-bold-8.ttf", "/ui/src/themes/generated/fonts/orvane-hebrew-bold.ttf"),
      chunk("assets/addon-webgl-7.js", "/ui/node_modules/@xterm/addon-webgl/lib/addon-webgl.mjs"),
      chunk("assets/emulatorModules-5.js", "/ui/src/terminal/emulatorModules.ts"),
      ...fonts,
    ];
    expect(startupPreloadTags(files, "./").map((tag) => [tag.tag, tag.attrs])).toEqual([
      ["link", { rel: "modulepreload", crossorigin: true, href: "./assets/emulatorModules-5.js" }],
      ["link", { rel: "preload", as: "font", type: "font/ttf", crossorigin: true, href: "./assets/orvane-mono-regular-1.ttf" }],
      ["link", { rel: "preload", as: "font", type: "font/ttf", crossorigin: true, href: "./assets/orvane-mono-bold-2.ttf" }],
      ["link", { rel: "preload", as: "font", type: "font/ttf", crossorigin: true, href: "./assets/orvane-hebrew-regular-3.ttf" }],
    ]);
  });

  it("finds the files from Windows paths too", () => {
    const files = [
      chunk("assets/emulatorModules-5.js", "C:\\ui\\src\\terminal\\emulatorModules.ts"),
      ...fonts.map((f) => (f.type === "asset" ? { ...f, originalFileNames: f.originalFileNames.map((p) => p.replaceAll("/", "\\")) } : f)),
    ];
    expect(startupPreloadTags(files, "/").map((tag) => tag.attrs?.href)).toEqual([
      "/assets/emulatorModules-5.js",
      "/assets/orvane-mono-regular-1.ttf",
      "/assets/orvane-mono-bold-2.ttf",
      "/assets/orvane-hebrew-regular-3.ttf",
    ]);
  });

  it("fails the build, naming what is missing, rather than leave a preload out", () => {
    expect(() => startupPreloadTags(fonts.slice(1), "./")).toThrow(
      "start-up preloads: the bundle has no /src/terminal/emulatorModules.ts, orvane-hebrew-regular.ttf",
    );
    // A file that merely ends like a face's name is not that face.
    const lookalike = [chunk("e.js", "/src/terminal/emulatorModules.ts"), ...fonts.slice(0, 2), asset("x.ttf", "/f/my-orvane-mono-regular.ttf")];
    expect(() => startupPreloadTags(lookalike, "./")).toThrow("the bundle has no orvane-mono-regular.ttf");
  });
});
