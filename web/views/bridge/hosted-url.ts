// Pure rules of the hand-off from a bridged route to the hosted web application.

/**
 * Normalises the hosted web origin setting: surrounding white space is trimmed and
 * one trailing "/" is removed. An empty result means the origin is not configured.
 */
export function normaliseOrigin(raw: string | undefined | null): string {
  const trimmed = (raw ?? "").trim();
  return trimmed.endsWith("/") ? trimmed.slice(0, -1) : trimmed;
}

/** The parts of the current location that the hand-off carries over unchanged. */
export interface LocationParts {
  pathname: string;
  search: string;
  hash: string;
}

/**
 * The hosted URL for the current location: the origin followed by the path, query
 * and fragment exactly as the local page received them. Returns null when the
 * origin is not configured, because forwarding to a relative URL would only reload
 * the local page.
 */
export function hostedUrl(rawOrigin: string | undefined | null, location: LocationParts): string | null {
  const origin = normaliseOrigin(rawOrigin);
  if (origin === "") return null;
  return origin + location.pathname + location.search + location.hash;
}
