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
 * The route as the hosted application names it. The export gives every page a
 * folder, so the local address of a route may end in "/" ("/dashboard/", after a
 * link or a client-side navigation); the hosted routes have no trailing slash, and
 * the hosted application must receive exactly its own route. The root stays "/".
 */
export function hostedPath(pathname: string): string {
  return pathname.length > 1 && pathname.endsWith("/") ? pathname.slice(0, -1) : pathname;
}

/**
 * The hosted URL for the current location: the origin followed by the route, the
 * query and the fragment as the local page received them (the route without the
 * export's trailing slash). Returns null when the origin is not configured,
 * because forwarding to a relative URL would only reload the local page.
 */
export function hostedUrl(rawOrigin: string | undefined | null, location: LocationParts): string | null {
  const origin = normaliseOrigin(rawOrigin);
  if (origin === "") return null;
  return origin + hostedPath(location.pathname) + location.search + location.hash;
}
