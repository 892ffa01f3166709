// Build step: the page's head asks for what the first terminal waits for (the emulator's chunk and
// the faces it draws with) while the start-up bundle is still running, instead of when the
// start-up reaches the import and the font load.
import type { HtmlTagDescriptor, Plugin } from "vite";

/** The emulator's chunk, found by the module it is built from. */
export const EMULATOR_MODULE = "/src/terminal/emulatorModules.ts";

/** The faces the first terminal waits for (ui/src/workspace/startup.ts, waitForFonts). */
export const STARTUP_FONTS = ["orvane-mono-regular.ttf", "orvane-mono-bold.ttf", "orvane-hebrew-regular.ttf"];

/** What a preload needs to know of one output file of the bundle. */
export type BundleFile =
  | { type: "chunk"; fileName: string; facadeModuleId: string | null }
  | { type: "asset"; fileName: string; originalFileNames: readonly string[] };

const endsWithFile = (path: string, file: string) => path.replaceAll("\\", "/").endsWith(`/${file}`);

/** The preload links for a finished bundle, in a fixed order: the chunk first, then the fonts. */
export function startupPreloadTags(files: Iterable<BundleFile>, base: string): HtmlTagDescriptor[] {
  let chunk: string | undefined;
  const fonts = new Map<string, string>();
  for (const file of files) {
    if (file.type === "chunk") {
      if (file.facadeModuleId !== null && file.facadeModuleId.replaceAll("\\", "/").endsWith(EMULATOR_MODULE)) chunk = file.fileName;
      continue;
    }
    const font = STARTUP_FONTS.find((name) => file.originalFileNames.some((path) => endsWithFile(path, name)));
    if (font !== undefined) fonts.set(font, file.fileName);
  }
  const missing = [...(chunk === undefined ? [EMULATOR_MODULE] : []), ...STARTUP_FONTS.filter((name) => !fonts.has(name))];
  if (missing.length > 0) throw new Error(`start-up preloads: the bundle has no ${missing.join(", ")}`);
  // Fonts are always fetched in CORS mode, so their preloads must be too or they go unused.
  const link = (attrs: Record<string, string | boolean>): HtmlTagDescriptor => ({ tag: "link", attrs, injectTo: "head" });
  return [
    link({ rel: "modulepreload", crossorigin: true, href: `${base}${chunk}` }),
    ...STARTUP_FONTS.map((name) =>
      link({ rel: "preload", as: "font", type: "font/ttf", crossorigin: true, href: `${base}${fonts.get(name)}` }),
    ),
  ];
}

export function startupPreloads(): Plugin {
  let base = "/";
  return {
    name: "orvane-startup-preloads",
    apply: "build",
    configResolved(config) {
      base = config.base;
    },
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        if (!context.bundle) return [];
        return startupPreloadTags(Object.values(context.bundle) as BundleFile[], base);
      },
    },
  };
}
