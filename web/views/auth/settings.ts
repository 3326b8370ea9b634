// Build-time settings of the sign-in pages.

/** The return address handed to the hosted web sign-in; the shell's deep-link prefix. */
export const DESKTOP_CALLBACK_URL = "tallyvine://auth/callback";
export const DEFAULT_LOOPBACK_REDIRECT_URL = "http://127.0.0.1:17654/auth/callback";

/** The hosted web origin, trimmed and without one trailing "/"; empty when not set. */
export function hostedWebOrigin(): string {
  const trimmed = (process.env.NEXT_PUBLIC_DESKTOP_WEB_ORIGIN ?? "").trim();
  return trimmed.endsWith("/") ? trimmed.slice(0, -1) : trimmed;
}

/** The loopback address the identity provider returns a registration to. */
export function loopbackRedirectSetting(): string {
  const value = (process.env.NEXT_PUBLIC_DESKTOP_OAUTH_LOOPBACK_REDIRECT_URL ?? "").trim();
  return value !== "" ? value : DEFAULT_LOOPBACK_REDIRECT_URL;
}

/** The database-service project URL (for the name of its storage key). */
export function databaseServiceUrl(): string {
  return (process.env.NEXT_PUBLIC_SUPABASE_URL ?? "").trim();
}

/** The local app origin the page runs on. */
export function localOrigin(): string {
  return window.location.origin;
}
