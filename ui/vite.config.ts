import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The page is served from the executable under the app's own scheme, so every
// asset path is relative and nothing is inlined as a script.
export default defineConfig({
  base: "./",
  plugins: [react()],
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
  },
});
