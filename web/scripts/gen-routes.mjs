// Writes the thin route file of every bridged route (app/<route>/page.tsx, one
// line that renders RemoteWebBridgePage) from views/routes/bridged-routes.json.
// With --check it writes nothing and exits non-zero when a route file is missing
// or differs, when a local route has no page, or when app/ holds a page that
// neither list names, so the list stays the single source of the inventory.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const appDir = path.join(webDir, "app");

export const bridgeRouteSource = 'export { default } from "@/views/bridge/RemoteWebBridgePage";\n';

export function readRouteLists() {
  const read = (name) => JSON.parse(readFileSync(path.join(webDir, "views", "routes", name), "utf8"));
  return { bridged: read("bridged-routes.json"), local: read("local-routes.json") };
}

export function pageFileOf(route) {
  return path.join(appDir, ...route.split("/").filter(Boolean), "page.tsx");
}

// Every route that has a page.tsx under app/, as "/a/b". Route groups and
// private folders do not occur in this project, so the folder path is the route.
function routesWithPages(dir = appDir, prefix = "") {
  const found = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.isDirectory()) found.push(...routesWithPages(path.join(dir, entry.name), `${prefix}/${entry.name}`));
    else if (entry.name === "page.tsx") found.push(prefix === "" ? "/" : prefix);
  }
  return found;
}

export function inventoryProblems() {
  const { bridged, local } = readRouteLists();
  const problems = [];
  for (const route of bridged) {
    const file = pageFileOf(route);
    if (!existsSync(file)) problems.push(`bridged route ${route}: ${path.relative(webDir, file)} is missing`);
    else if (readFileSync(file, "utf8") !== bridgeRouteSource)
      problems.push(`bridged route ${route}: ${path.relative(webDir, file)} is not the one-line bridge page`);
  }
  for (const route of local) {
    if (!existsSync(pageFileOf(route))) problems.push(`local route ${route}: page.tsx is missing`);
  }
  const known = new Set([...bridged, ...local]);
  for (const route of routesWithPages()) {
    if (!known.has(route)) problems.push(`app${route}/page.tsx belongs to no route list`);
  }
  return problems;
}

function main() {
  if (process.argv.includes("--check")) {
    const problems = inventoryProblems();
    for (const p of problems) console.error(`gen-routes: ${p}`);
    process.exit(problems.length === 0 ? 0 : 1);
  }
  const { bridged } = readRouteLists();
  let written = 0;
  for (const route of bridged) {
    const file = pageFileOf(route);
    if (existsSync(file) && readFileSync(file, "utf8") === bridgeRouteSource) continue;
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, bridgeRouteSource);
    written += 1;
  }
  console.log(`gen-routes: ${bridged.length} bridged routes, ${written} route files written`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
