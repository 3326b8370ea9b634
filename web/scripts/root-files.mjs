// Writes the crawler texts at the root of the export. Both name the hosted web
// origin, which is a build-time setting, so they are produced for the profile
// being built rather than committed under public/. scripts/build.mjs calls
// writeRootFiles() after `next build`, because the build recreates web/out.
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

// The private areas of the hosted web application; crawlers have nothing to find
// behind a sign-in.
export const disallowedPaths = [
  "/api/",
  "/dashboard",
  "/pos",
  "/inventory",
  "/settings",
  "/my-business",
  "/my-team",
  "/supplier",
  "/plans/success",
  "/membresias/success",
];

// One group for every crawler, starting with "*"; the assistant crawlers are
// named so that they read the same rules as everyone else and find llms.txt.
export const crawlerNames = ["*", "GPTBot", "ClaudeBot", "PerplexityBot", "Google-Extended"];

/** Same normalisation as the hand-off page: trim, drop one trailing "/". */
export function normaliseOrigin(raw) {
  const trimmed = (raw ?? "").trim();
  return trimmed.endsWith("/") ? trimmed.slice(0, -1) : trimmed;
}

export function robotsTxt(rawOrigin) {
  const origin = normaliseOrigin(rawOrigin);
  const lines = [
    ...crawlerNames.map((name) => `User-Agent: ${name}`),
    "Allow: /",
    ...disallowedPaths.map((p) => `Disallow: ${p}`),
  ];
  // Without a configured origin there is no absolute sitemap address to give.
  if (origin !== "") lines.push("", `Sitemap: ${origin}/sitemap.xml`, `Host: ${origin}`);
  return lines.join("\n") + "\n";
}

export function llmsTxt(rawOrigin, template = readFileSync(path.join(webDir, "assets", "llms.md"), "utf8")) {
  return template.replaceAll("{{ORIGIN}}", normaliseOrigin(rawOrigin));
}

export function writeRootFiles(outDir, hostedOrigin) {
  writeFileSync(path.join(outDir, "robots.txt"), robotsTxt(hostedOrigin));
  writeFileSync(path.join(outDir, "llms.txt"), llmsTxt(hostedOrigin));
}
