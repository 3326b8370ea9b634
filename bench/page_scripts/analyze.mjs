// Runs Next.js's bundle analyzer over a web tree with the same settings as
// web/scripts/build.mjs (so its chunk names are the export's), then lists the
// largest modules and packages of each page's first scripts with modules.mjs.
//
//   TALLYVINE_PROFILE=test node scripts/build.mjs            # in web/, makes web/out
//   node ../bench/page_scripts/analyze.mjs . out [route...]  # in web/
//
// The analyzer compiles the tree once more (about a minute) and writes only into
// .next/diagnostics/analyze; the export is left as it is.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

const [webArg = ".", outArg = "out", ...routeArgs] = process.argv.slice(2);
const webDir = path.resolve(webArg);
const outDir = path.resolve(webDir, outArg);
const routes = routeArgs.length ? routeArgs : ["/desktop-start", "/app-entry", "/login"];
const profile = process.env.TALLYVINE_PROFILE || "test";

const { publicEnv } = await import(path.join(webDir, "scripts", "settings.mjs"));
let sha = "0".repeat(40);
let seconds = "0";
try {
  sha = execFileSync("git", ["rev-parse", "HEAD"], { cwd: webDir, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim() || sha;
  seconds = execFileSync("git", ["log", "-1", "--format=%ct"], { cwd: webDir, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim() || seconds;
} catch {
  // Outside a git checkout the build uses the same fallbacks.
}
const env = {
  ...process.env,
  ...publicEnv(profile),
  TALLYVINE_BUILD_ID: sha,
  NEXT_PUBLIC_SENTRY_RELEASE: sha,
  SOURCE_DATE_EPOCH: seconds,
  NEXT_TELEMETRY_DISABLED: "1",
};
const next = path.join(webDir, "node_modules", ".bin", "next");
const run = spawnSync(next, ["analyze", "--output"], { cwd: webDir, env, stdio: ["ignore", "ignore", "inherit"] });
if (run.status !== 0) process.exit(run.status ?? 1);

const scratch = mkdtempSync(path.join(tmpdir(), "page-modules-"));
const modules = path.join(import.meta.dirname, "modules.mjs");
for (const route of routes) {
  const graph = path.join(scratch, `${route.replace(/\W+/g, "_")}.jsonl`);
  writeFileSync(graph, execFileSync(next, ["analyze", "export", "--route", route], { cwd: webDir, env, maxBuffer: 1 << 28 }));
  for (const extra of [["--packages"], []]) {
    process.stdout.write(execFileSync(process.execPath, [modules, outDir, route, graph, "15", ...extra], { encoding: "utf8" }));
  }
}
