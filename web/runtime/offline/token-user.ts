// Which user a bearer token speaks for: the `sub` claim of a signed-in session's
// token. The public key and anything that is not such a token speak for nobody.
// The claim is only read here, not verified: the token is the page's own, and the
// service checks it when the request arrives.

function base64UrlDecode(part: string): string {
  const base64 = part
    .replace(/-/g, "+")
    .replace(/_/g, "/")
    .padEnd(Math.ceil(part.length / 4) * 4, "=");
  const binary = atob(base64);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return new TextDecoder().decode(bytes);
}

/** The user id of a token, or null for the public key, no token, or a malformed one. */
export function userOfToken(token: string | null | undefined): string | null {
  if (!token) return null;
  const parts = token.split(".");
  if (parts.length !== 3) return null;
  try {
    const claims: unknown = JSON.parse(base64UrlDecode(parts[1]));
    const sub = (claims as { sub?: unknown } | null)?.sub;
    return typeof sub === "string" && sub !== "" ? sub : null;
  } catch {
    return null;
  }
}

/** The user id of an `Authorization: Bearer …` header value. */
export function userOfAuthorization(header: string | null | undefined): string | null {
  const match = /^\s*bearer\s+(\S+)\s*$/i.exec(header ?? "");
  return userOfToken(match?.[1]);
}
