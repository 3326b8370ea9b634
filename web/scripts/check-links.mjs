// Checks that every same-origin link of an exported bundle leads to a page the
// bundle has. A link is looked up the way the local origin serves a request: the
// query and fragment play no part, one trailing "/" is dropped, the path is
// percent-decoded once, and it names a file, "<path>.html" or "<path>/index.html".
// Links to other origins (the hosted site, mail, outside services) are not the
// bundle's business and are skipped.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";

// Stands in for the local origin when resolving links; any origin would do, as
// long as no page links to it.
const BASE = "http://bundle.invalid";

function htmlFiles(dir, prefix = "") {
  const out = [];
  for (const name of readdirSync(dir).sort()) {
    const full = path.join(dir, name);
    const rel = `${prefix}/${name}`;
    if (statSync(full).isDirectory()) out.push(...htmlFiles(full, rel));
    else if (name.endsWith(".html")) out.push(rel);
  }
  return out;
}

/** The address a page of the export is served at: "/cookies/index.html" -> "/cookies/". */
function addressOf(file) {
  return file.endsWith("/index.html") ? file.slice(0, -"index.html".length) : file;
}

const ENTITIES = { "&amp;": "&", "&quot;": '"', "&#x27;": "'", "&#39;": "'", "&lt;": "<", "&gt;": ">" };

/** The href of every anchor of a page, entities decoded. */
export function anchorTargets(html) {
  const targets = [];
  for (const match of html.matchAll(/<a\b[^>]*?\shref\s*=\s*(?:"([^"]*)"|'([^']*)')/gi)) {
    const raw = match[1] ?? match[2];
    targets.push(raw.replace(/&(amp|quot|#x27|#39|lt|gt);/g, (e) => ENTITIES[e]));
  }
  return targets;
}

function servesPage(dir, pathname) {
  let rel = pathname;
  if (rel.endsWith("/")) rel = rel.slice(0, -1);
  try {
    rel = decodeURIComponent(rel);
  } catch {
    return false;
  }
  rel = rel.replace(/^\/+/, "");
  if (rel === "") return false;
  const root = path.resolve(dir);
  const inside = (candidate) => {
    const full = path.resolve(root, candidate);
    return full.startsWith(root + path.sep) && existsSync(full) && statSync(full).isFile() ? full : null;
  };
  return [rel, `${rel}.html`, path.join(rel, "index.html")].some((candidate) => inside(candidate) !== null);
}

/** One line per same-origin link that leads to no page of the export in `dir`. */
export function linkProblems(dir) {
  const problems = [];
  for (const file of htmlFiles(dir)) {
    const page = addressOf(file);
    const html = readFileSync(path.join(dir, file), "utf8");
    for (const href of new Set(anchorTargets(html))) {
      let url;
      try {
        url = new URL(href, BASE + page);
      } catch {
        problems.push(`${page}: the link "${href}" is not an address`);
        continue;
      }
      if (url.origin !== BASE) continue;
      // A link to a fragment of the page itself stays on the page.
      if (href.startsWith("#")) continue;
      if (!servesPage(dir, url.pathname)) problems.push(`${page}: the link "${href}" leads to no page of the bundle`);
    }
  }
  return problems;
}
