// bench/page_scripts: the script each start page ships before it is interactive.
//
// How to run (from the repository root; the build writes web/out):
//   (cd web && TALLYVINE_PROFILE=test node scripts/build.mjs)
//   node bench/page_scripts/measure.mjs web/out                 # /desktop-start, /login, /app-entry
//   node bench/page_scripts/measure.mjs web/out /downloads      # any other exported route
// and, for what those bytes are made of (the bundle analyzer, about a minute):
//   (cd web && node ../bench/page_scripts/analyze.mjs . out)    # largest packages and modules per page
// The goal for /desktop-start, /app-entry and /login (and /register, which shares
// their frame) is at most 120 KB Brotli each, read as 120,000 bytes: the figure to
// compare is the "Brotli N bytes" one; the KiB in brackets are units of 1,024 bytes.
// It is a figure to watch, not a test: nothing asserts it.
//
// What is counted: every script the page's HTML names (<script src> and script
// preloads), in bytes as exported and compressed the way tools/embed_bundle stores
// them (Brotli, quality 11, 22-bit window). Chunks that a page loads later on its
// own (lazy imports after mount) are not counted; the inline scripts of the HTML
// (the framework's page payload and the theme script) are listed apart, and so are
// the scripts marked nomodule (the legacy polyfills), which an engine with
// modules, WebKit included, never fetches.
//   node bench/page_scripts/measure.mjs [web-export-folder] [route...]
import { readFileSync } from "node:fs";
import path from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const args = process.argv.slice(2);
const root = args[0] ?? path.join(import.meta.dirname, "..", "..", "web", "out");
const routes = args.length > 1 ? args.slice(1) : ["/desktop-start", "/login", "/app-entry"];

function brotli(data) {
  return brotliCompressSync(data, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_LGWIN]: 22,
      [constants.BROTLI_PARAM_MODE]: constants.BROTLI_MODE_GENERIC,
      [constants.BROTLI_PARAM_SIZE_HINT]: data.length,
    },
  }).length;
}

function scriptsOf(html) {
  const sources = new Set();
  const legacy = new Set();
  for (const match of html.matchAll(/<script\b[^>]*\bsrc="([^"]+)"[^>]*>/g)) {
    (/\bnomodule\b/i.test(match[0]) ? legacy : sources).add(match[1]);
  }
  for (const match of html.matchAll(/<link\b[^>]*>/g)) {
    const tag = match[0];
    if (!/\bas="script"/.test(tag) && !/\brel="modulepreload"/.test(tag)) continue;
    const href = /\bhref="([^"]+)"/.exec(tag);
    if (href && !legacy.has(href[1])) sources.add(href[1]);
  }
  return { loaded: [...sources], legacy: [...legacy] };
}

function inlineScripts(html) {
  let bytes = 0;
  for (const match of html.matchAll(/<script\b(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/g)) bytes += Buffer.byteLength(match[1]);
  return bytes;
}

const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
for (const route of routes) {
  const html = readFileSync(path.join(root, route, "index.html"), "utf8");
  const { loaded, legacy } = scriptsOf(html);
  const measure = (files) => {
    let raw = 0;
    let compressed = 0;
    for (const src of files) {
      const data = readFileSync(path.join(root, decodeURIComponent(new URL(src, "http://x").pathname)));
      raw += data.length;
      compressed += brotli(data);
    }
    return `${files.length} scripts, ${raw} bytes (${kb(raw)}), Brotli ${compressed} bytes (${kb(compressed)})`;
  };
  console.log(`${route}: loaded ${measure(loaded)}; nomodule ${measure(legacy)}; inline ${inlineScripts(html)} bytes`);
}
