// The deployment check: has the hosted web application been deployed again since
// this bundle was built? Both sides publish a deployment manifest at the same
// path; differing identities mean the hosted one is newer.

export const DEPLOYMENT_MANIFEST_PATH = "/desktop-version.json";

/** A manifest is a few hundred bytes; a body past this is not one. */
export const MANIFEST_BYTE_LIMIT = 64 * 1024;

export type DeploymentManifest = Record<string, unknown>;

/** The first non-empty of `deploymentId`, `gitSha` and `version`; null when none. */
export function manifestIdentity(manifest: DeploymentManifest | null): string | null {
  if (manifest === null) return null;
  for (const field of ["deploymentId", "gitSha", "version"]) {
    const value = manifest[field];
    if (typeof value === "string" && value.trim() !== "") return value.trim();
  }
  return null;
}

/** The identity fields, most specific first. */
const IDENTITY_FIELDS = ["deploymentId", "gitSha", "version"] as const;
type IdentityField = (typeof IDENTITY_FIELDS)[number];

function fieldOf(manifest: DeploymentManifest, field: IdentityField): string | null {
  const value = manifest[field];
  return typeof value === "string" && value.trim() !== "" ? value.trim() : null;
}

/** A short commit identifier names the same commit as the full one it begins. */
const SHORTEST_COMMIT_ID = 7;

function isCommitId(value: string): boolean {
  return /^[0-9a-f]+$/i.test(value) && value.length >= SHORTEST_COMMIT_ID && value.length <= 64;
}

/**
 * Whether two values of one field are written in the same form, so that comparing
 * them means something: a commit identifier and a hosting platform's own
 * deployment id are both deployment ids, but one says nothing about the other.
 */
function comparable(field: IdentityField, a: string, b: string): boolean {
  return field === "version" || isCommitId(a) === isCommitId(b);
}

/** Whether two comparable values of one identity field name the same build. */
function sameValue(field: IdentityField, a: string, b: string): boolean {
  if (field === "version") return a.replace(/^v/i, "") === b.replace(/^v/i, "");
  if (isCommitId(a) && isCommitId(b)) {
    const [x, y] = [a.toLowerCase(), b.toLowerCase()];
    return x.startsWith(y) || y.startsWith(x);
  }
  return a === b;
}

/**
 * Whether the hosted manifest describes another deployment than the local one.
 * The manifests are compared field against the same field, never one field
 * against another, and the first identity field (in the order deploymentId,
 * gitSha, version) that both carry in the same form decides: a hosted manifest
 * that gives only a version, or a platform's own deployment id beside the commit,
 * describes the same build differently and is no update, while another commit
 * with an unchanged version is one. With nothing comparable nothing can be told,
 * and nothing is offered.
 */
export function isNewerDeployment(local: DeploymentManifest, hosted: DeploymentManifest): boolean {
  for (const field of IDENTITY_FIELDS) {
    const mine = fieldOf(local, field);
    const theirs = fieldOf(hosted, field);
    if (mine === null || theirs === null || !comparable(field, mine, theirs)) continue;
    return !sameValue(field, mine, theirs);
  }
  return false;
}

/** The hosted manifest when it names a newer deployment than the local one. */
export function deploymentUpdate(
  local: DeploymentManifest | null,
  hosted: DeploymentManifest | null,
): DeploymentManifest | null {
  if (manifestIdentity(local) === null || manifestIdentity(hosted) === null) return null;
  return isNewerDeployment(local!, hosted!) ? hosted : null;
}

/** Reads at most `limit` bytes of the body; null when it is longer. */
async function boundedText(response: Response, limit: number): Promise<string | null> {
  const declared = Number(response.headers.get("content-length"));
  if (Number.isFinite(declared) && declared > limit) return null;
  const reader = response.body?.getReader();
  if (!reader) {
    const text = await response.text();
    return text.length > limit ? null : text;
  }
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > limit) {
      await reader.cancel().catch(() => undefined);
      return null;
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return new TextDecoder().decode(bytes);
}

/**
 * Fetches one manifest, bypassing every cache. A failure to reach the origin is
 * an error; an answer that is not a successful JSON object is no manifest.
 */
export async function fetchDeploymentManifest(
  origin: string,
  queryKey: "local" | "remote",
  now: number,
): Promise<DeploymentManifest | null> {
  const url = new URL(DEPLOYMENT_MANIFEST_PATH, origin);
  url.searchParams.set(queryKey, String(now));
  const response = await fetch(url.toString(), {
    cache: "no-store",
    headers: { Accept: "application/json" },
  });
  if (!response.ok) return null;
  const text = await boundedText(response, MANIFEST_BYTE_LIMIT);
  if (text === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return null;
  return parsed as DeploymentManifest;
}

/**
 * Compares the manifest of this origin with the hosted one. Without a hosted
 * origin the second fetch goes to this origin too, so nothing is ever found.
 */
export async function findDeploymentUpdate(
  currentOrigin: string,
  hostedOrigin: string,
  now: () => number = Date.now,
): Promise<DeploymentManifest | null> {
  const local = await fetchDeploymentManifest(currentOrigin, "local", now());
  const hosted = await fetchDeploymentManifest(hostedOrigin || currentOrigin, "remote", now());
  return deploymentUpdate(local, hosted);
}
