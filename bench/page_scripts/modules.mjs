// The largest modules of the script a page loads before it is interactive.
//
// It joins two things: the scripts the exported HTML names (the same rule as
// measure.mjs) and the module graph that Next.js's own analyzer writes for the
// same sources (`next analyze --output`, read back with `next analyze export`,
// one JSON record per line). The analyzer's client chunk names are those of the
// export when both come from the same sources, so only the parts inside the
// page's loaded chunks are counted. Sizes are the analyzer's: bytes of the module
// in the chunk and its own compressed estimate; the Brotli figure of the whole
// page is measure.mjs's.
//
//   (analyze.mjs runs the two steps below with the build's settings; by hand:)
//   cd web && npx next analyze --output            # same settings as the build
//   npx next analyze export --route /desktop-start > /tmp/ds.jsonl
//   node ../bench/page_scripts/modules.mjs out /desktop-start /tmp/ds.jsonl [count] [--packages]
//
// --packages adds up the modules of each npm package (and of each folder of our
// own code) instead of listing single files.
import { readFileSync } from "node:fs";
import path from "node:path";

const flags = process.argv.slice(2).filter((a) => a.startsWith("--"));
const [root, route, graphFile, countArg] = process.argv.slice(2).filter((a) => !a.startsWith("--"));
if (!root || !route || !graphFile) {
  console.error("usage: modules.mjs <export-dir> <route> <analyzer-export.jsonl> [count] [--packages]");
  process.exit(2);
}
const count = Number(countArg ?? 25);
const byPackage = flags.includes("--packages");

const html = readFileSync(path.join(root, route, "index.html"), "utf8");
const loaded = new Set();
for (const match of html.matchAll(/<script\b[^>]*\bsrc="([^"]+)"[^>]*>/g)) {
  if (!/\bnomodule\b/i.test(match[0])) loaded.add(path.basename(match[1]));
}
for (const match of html.matchAll(/<link\b[^>]*\bas="script"[^>]*\bhref="([^"]+)"/g)) loaded.add(path.basename(match[1]));

function groupOf(source) {
  const file = source.replace(/^\[project\]\//, "");
  if (!byPackage) return file;
  const pkg = /node_modules\/((?:@[^/]+\/)?[^/]+)/.exec(file);
  if (pkg) return pkg[1];
  return path.dirname(file);
}

const totals = new Map();
const seenChunks = new Set();
for (const line of readFileSync(graphFile, "utf8").split("\n")) {
  if (!line.startsWith('{"type":"part"')) continue;
  const part = JSON.parse(line);
  const chunk = path.basename(part.filename);
  if (!part.filename.startsWith("[client-fs]") || !loaded.has(chunk)) continue;
  seenChunks.add(chunk);
  const key = groupOf(part.source_path);
  const entry = totals.get(key) ?? { size: 0, compressed: 0 };
  entry.size += part.size;
  entry.compressed += part.compressed_size;
  totals.set(key, entry);
}

const missing = [...loaded].filter((chunk) => !seenChunks.has(chunk));
const rows = [...totals.entries()].sort((a, b) => b[1].compressed - a[1].compressed);
const sum = rows.reduce((acc, [, e]) => ({ size: acc.size + e.size, compressed: acc.compressed + e.compressed }), { size: 0, compressed: 0 });
console.log(`${route}: ${rows.length} ${byPackage ? "packages/folders" : "modules"} in ${seenChunks.size} chunks, ${sum.size} bytes, ~${sum.compressed} compressed`);
if (missing.length) console.log(`  chunks without module records (runtime or legacy): ${missing.join(", ")}`);
for (const [name, e] of rows.slice(0, count)) {
  console.log(`  ${String(e.compressed).padStart(7)} ${String(e.size).padStart(8)}  ${name}`);
}
