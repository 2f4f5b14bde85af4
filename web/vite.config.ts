import { defineConfig } from "vitest/config";
import { TEST_ZONE } from "./test/local-hour.mjs";
import { resolve } from "node:path";

const root = import.meta.dirname;

export default defineConfig({
  oxc: {
    jsx: { runtime: "automatic", importSource: "preact" },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // The pages run under a policy that admits only hashed script files, so
    // nothing may be inlined into the HTML: no preload polyfill, no data: scripts.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rolldownOptions: {
      input: {
        index: resolve(root, "index.html"),
        island: resolve(root, "island.html"),
        pet: resolve(root, "pet.html"),
      },
      output: {
        // One shared script and style sheet for what every page uses.
        codeSplitting: {
          groups: [{ name: "shared", test: /node_modules|[\\/]src[\\/]shared[\\/]/ }],
        },
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["test/unit/**/*.test.{ts,tsx}"],
    setupFiles: ["test/unit/setup.ts"],
    // At the tests' own hour, on any machine.
    env: { TZ: TEST_ZONE },
  },
});
