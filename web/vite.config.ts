/// <reference types="vitest/config" />
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vite";
import { contentSecurityPolicy, type PolicyConfig } from "./csp.js";

const repoRoot = fileURLToPath(new URL("..", import.meta.url));
const appConfig = JSON.parse(readFileSync(new URL("../config/app.json", import.meta.url), "utf8")) as PolicyConfig & {
  productName: string;
};

const escapeHtml = (text: string) => text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);

/**
 * Writes the configuration into the entry page: the product name, and the content
 * security policy as a meta element so that browser mode runs under the same policy
 * the desktop shell applies.
 */
function entryPageConfig(): Plugin {
  const policy = contentSecurityPolicy(appConfig);
  return {
    name: "kestrel-entry-page-config",
    transformIndexHtml: (html) =>
      html.replaceAll("%PRODUCT_NAME%", escapeHtml(appConfig.productName)).replaceAll("%CSP%", escapeHtml(policy)),
  };
}

// Relative asset URLs ("./assets/index-<hash>.js") work both over http and from the
// shell's kestrel://localhost/ scheme. Asset names carry only a content hash, so the
// same sources always give the same dist/.
export default defineConfig({
  base: "./",
  plugins: [entryPageConfig()],
  oxc: {
    jsx: { runtime: "automatic", importSource: "preact" },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rolldownOptions: {
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  server: {
    port: 5173,
    strictPort: true,
    fs: { allow: [repoRoot] },
  },
  preview: {
    host: "127.0.0.1",
    port: 4173,
    strictPort: true,
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}", "test/**/*.test.{ts,tsx}"],
    restoreMocks: true,
  },
});
