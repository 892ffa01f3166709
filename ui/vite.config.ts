import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { startupPreloads } from "./scripts/startupPreloads.ts";

// The page is served from the executable under the app's own scheme, so every
// asset path is relative and nothing is inlined as a script.
const CONTENT_SECURITY_POLICY =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; script-src 'self'";

export default defineConfig({
  base: "./",
  // The built page is previewed under the same policy the app serves it with.
  preview: { headers: { "Content-Security-Policy": CONTENT_SECURITY_POLICY } },
  plugins: [react(), startupPreloads()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    setupFiles: ["src/testing/loadEmulator.ts"],
  },
});
