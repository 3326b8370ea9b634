// Checks an exported bundle (web/out, or the folder given as the first argument)
// against the route inventory: every bridged and local route and the framework's
// not-found route must have <route>/index.html, every bridged page must carry the
// pre-rendered hand-off card, and there must be no page for "/" (the shell answers
// the bare origin with its not-found page), and every same-origin link of every
// page must lead to a page the bundle has. Exits 1 listing every problem, 2 when
// the export is absent.
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { linkProblems } from "./check-links.mjs";
import { readRouteLists } from "./gen-routes.mjs";

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const outDir = path.resolve(process.argv[2] ?? path.join(webDir, "out"));

// The hand-off card's title; its presence shows that the page was pre-rendered
// with the card rather than left for the page scripts to draw.
const bridgeCardTitle = "Cargando experiencia completa";

export function exportProblems(dir) {
  const { bridged, local } = readRouteLists();
  const problems = [];
  const htmlOf = (route) => path.join(dir, ...route.split("/").filter(Boolean), "index.html");
  for (const route of [...local, "/_not-found", "/404"]) {
    if (!existsSync(htmlOf(route))) problems.push(`${route}: index.html missing`);
  }
  for (const route of bridged) {
    const file = htmlOf(route);
    if (!existsSync(file)) problems.push(`${route}: index.html missing`);
    else if (!readFileSync(file, "utf8").includes(bridgeCardTitle))
      problems.push(`${route}: the hand-off card is not in the exported HTML`);
  }
  for (const file of [
    "404.html",
    "desktop-version.json",
    "robots.txt",
    "llms.txt",
    "site.webmanifest",
    "desktop-offline-sw.js",
  ]) {
    if (!existsSync(path.join(dir, file))) problems.push(`/${file}: missing`);
  }
  if (existsSync(path.join(dir, "index.html"))) problems.push("/index.html: the bundle must have no page for /");
  problems.push(...linkProblems(dir));
  return problems;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  if (!existsSync(outDir)) {
    console.error(`check-inventory: ${outDir} does not exist; build the bundle first (node scripts/build.mjs)`);
    process.exit(2);
  }
  const problems = exportProblems(outDir);
  for (const p of problems) console.error(`check-inventory: ${p}`);
  if (problems.length > 0) process.exit(1);
  const { bridged, local } = readRouteLists();
  console.log(`check-inventory: ${bridged.length} bridged and ${local.length} local routes exported`);
}
