// Addresses of the sign-ins that leave the window: the hosted web sign-in and the
// OAuth registration, and the clean-up before a new OAuth start.
import { isDesktopRuntime } from "@/runtime/bridge/runtime";
import { SIGN_IN_STATE_KEY } from "./pending-sign-in";
import {
  databaseServiceUrl,
  DESKTOP_CALLBACK_URL,
  hostedWebOrigin,
  localOrigin,
  loopbackRedirectSetting,
} from "./settings";

export type WebSignInProvider = "google" | "apple";

/**
 * The desktop return address of a web sign-in: the URL scheme's callback with the
 * sign-in's state in its query. The hosted sign-in adds its own parameters to this
 * address and keeps its query, as a redirect address's query must be kept.
 */
export function desktopCallbackUrl(state: string): string {
  const url = new URL(DESKTOP_CALLBACK_URL);
  url.searchParams.set(SIGN_IN_STATE_KEY, state);
  return url.toString();
}

/** The hosted sign-in page with the desktop return address; throws without an origin. */
export function webSignInUrl(state: string, provider?: WebSignInProvider): string {
  const url = new URL("/login", hostedWebOrigin());
  url.searchParams.set("desktop_callback", desktopCallbackUrl(state));
  if (provider) url.searchParams.set("desktop_provider", provider);
  return url.toString();
}

/** The hosted registration page, or the local one when the origin is not set. */
export function webRegisterUrl(): string {
  const origin = hostedWebOrigin();
  return origin === "" ? "/register" : `${origin}/register`;
}

export interface DesktopOAuthRedirect {
  redirectTo: string;
  useNativeDesktopOAuth: boolean;
}

/**
 * Where the provider sends a registration back to. In the desktop runtime that is
 * the loopback server, carrying over the query of the page's own return address
 * (keys the loopback setting already has keep its value); when that setting is not
 * a URL, the window itself goes through the provider and back to the local page.
 * Either address carries the sign-in's `state`, which nothing else may replace.
 */
export function resolveDesktopOAuthRedirect(returnTo: string | undefined, state: string): DesktopOAuthRedirect {
  let web: URL;
  try {
    web = new URL(returnTo ?? "/auth/callback", localOrigin());
  } catch {
    web = new URL("/auth/callback", localOrigin());
  }
  web.searchParams.set(SIGN_IN_STATE_KEY, state);
  const webReturn = web.toString();
  if (!isDesktopRuntime()) return { redirectTo: webReturn, useNativeDesktopOAuth: false };
  let loopback: URL;
  try {
    loopback = new URL(loopbackRedirectSetting());
  } catch {
    return { redirectTo: webReturn, useNativeDesktopOAuth: false };
  }
  for (const [key, value] of web.searchParams) {
    if (!loopback.searchParams.has(key)) loopback.searchParams.append(key, value);
  }
  loopback.searchParams.set(SIGN_IN_STATE_KEY, state);
  return { redirectTo: loopback.toString(), useNativeDesktopOAuth: true };
}

function projectRef(): string | null {
  try {
    return new URL(databaseServiceUrl()).hostname.split(".")[0] || null;
  } catch {
    return null;
  }
}

/**
 * Removes sessions that an earlier client kept in the page's storages before a new
 * OAuth start. The client of this bundle keeps its session in cookies, which stay.
 */
export function clearStaleAuthStorage(): void {
  try {
    const ref = projectRef();
    if (ref) {
      const key = `sb-${ref}-auth-token`;
      for (const storage of [window.localStorage, window.sessionStorage]) {
        try {
          storage.removeItem(key);
        } catch {
          // Ignored: the next storage may still be cleaned.
        }
      }
    }
    const storage = window.localStorage;
    for (let i = storage.length - 1; i >= 0; i -= 1) {
      const key = storage.key(i);
      if (key && key.startsWith("sb-") && key.endsWith("-auth-token")) storage.removeItem(key);
    }
  } catch {
    // Never fails.
  }
}
