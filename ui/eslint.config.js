// Lint for the UI: the recommended JavaScript and TypeScript rules, including the type-aware ones
// (promises left unhandled or handed to callers that ignore them, values typed `any` spreading
// through the code, assertions that do nothing), and React's rules of hooks. No formatting or
// style rules: the compiler and review cover the rest.
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default defineConfig(
  { ignores: ["dist/", "node_modules/", "src/themes/generated/"] },
  js.configs.recommended,
  tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      // Each file is checked with the nearest tsconfig.json (src/core has its own, without the DOM).
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      // An async function without await is how this code makes a function promise-returning on
      // purpose: fakes and the preview backend stand in for host commands, and a throw inside
      // becomes a rejection as callers expect. The rule flags only that.
      "@typescript-eslint/require-await": "off",
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    languageOptions: { globals: globals.browser },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    files: ["src/**/*.test.{ts,tsx}", "src/testing/**"],
    rules: {
      // expect(mock.method) reads a mock; it never calls the method without its object.
      "@typescript-eslint/unbound-method": "off",
      // The host rejects a command with its error text, a plain string; the fakes do the same.
      "@typescript-eslint/only-throw-error": "off",
      "@typescript-eslint/prefer-promise-reject-errors": "off",
    },
  },
  // Plain Node scripts (and this file) have no types to check against.
  { files: ["**/*.{js,mjs}"], extends: [tseslint.configs.disableTypeChecked] },
  {
    files: ["eslint.config.js", "vite.config.ts", "scripts/**/*.mjs"],
    languageOptions: { globals: globals.node },
  },
);
