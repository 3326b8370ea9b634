// Builds the static export for one settings profile (TALLYVINE_PROFILE, default
// "release"): the settings become NEXT_PUBLIC_* variables, the git revision becomes
// the build id, and desktop-version.json is written into the export afterwards.
import { execFileSync, spawnSync } from "node:child_process";
import { readFileSync, writeFileSync, existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { publicEnv } from "./settings.mjs";
import { writeRootFiles } from "./root-files.mjs";

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const profile = process.env.TALLYVINE_PROFILE || "release";

function git(args, fallback) {
  try {
    return (
      execFileSync("git", args, { cwd: webDir, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim() ||
      fallback
    );
  } catch {
    return fallback;
  }
}

const gitSha = git(["rev-parse", "HEAD"], "0".repeat(40));
// The commit time stands in for the build time so that two builds of one revision
// produce the same bytes.
const commitSeconds = Number(git(["log", "-1", "--format=%ct"], "0"));
const generatedAt = new Date(commitSeconds * 1000).toISOString();

// The copyright notices name the year of the source, not a year written into the
// settings: SOURCE_DATE_EPOCH when the builder sets it, else the commit time.
const sourceSeconds = Number(process.env.SOURCE_DATE_EPOCH) || commitSeconds;
const copyrightYear = String(
  sourceSeconds > 0 ? new Date(sourceSeconds * 1000).getUTCFullYear() : new Date().getUTCFullYear(),
);

const env = {
  ...process.env,
  ...publicEnv(profile),
  NEXT_PUBLIC_TALLYVINE_COPYRIGHT_YEAR: copyrightYear,
  TALLYVINE_BUILD_ID: gitSha,
  NEXT_PUBLIC_SENTRY_RELEASE: gitSha,
  SOURCE_DATE_EPOCH: String(commitSeconds),
  NEXT_TELEMETRY_DISABLED: "1",
};

const next = path.join(webDir, "node_modules", ".bin", "next");
const result = spawnSync(next, ["build"], { cwd: webDir, env, stdio: "inherit" });
if (result.status !== 0) process.exit(result.status ?? 1);

const outDir = path.join(webDir, "out");
if (!existsSync(outDir)) {
  console.error("build: next build finished without producing web/out");
  process.exit(1);
}
writeRootFiles(outDir, env.NEXT_PUBLIC_DESKTOP_WEB_ORIGIN);
const pkg = JSON.parse(readFileSync(path.join(webDir, "package.json"), "utf8"));
const manifest = {
  app: "Tallyvine",
  packageName: pkg.name,
  version: pkg.version,
  deploymentId: gitSha,
  gitSha,
  channel: "git",
  generatedAt,
};
writeFileSync(path.join(outDir, "desktop-version.json"), JSON.stringify(manifest, null, 2) + "\n");
writeFileSync(path.join(webDir, ".build-stamp"), `${profile} ${gitSha}\n`);
console.log(`build: web/out ready (profile ${profile}, revision ${gitSha.slice(0, 12)})`);
