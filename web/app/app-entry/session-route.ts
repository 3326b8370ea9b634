// Where the session check sends the user.
import type { SupabaseClient } from "@supabase/supabase-js";
import { replaceDocumentLocation } from "@/runtime/app-runtime/document-actions";
import { isNetworkUnavailable } from "@/runtime/offline/connectivity";

export const SIGNED_IN_ROUTE = "/select-profile";
export const SIGNED_OUT_ROUTE = "/login";

/**
 * How long the check may wait on the database service. A stored session whose
 * access token has expired is refreshed first; without a network the client
 * library retries that refresh for about half a minute, and the user would watch
 * the loading card all that time.
 */
export const SESSION_CHECK_LIMIT_MS = 2000;

/**
 * What the client makes of the stored session: a current session ("signed-in"),
 * one whose refresh the service refused outright ("refused": an invalid or revoked
 * token, after which the library has removed it), or a refresh that failed at the
 * network ("unreachable": the library keeps the session and refreshes it later).
 */
async function clientVerdict(client: SupabaseClient): Promise<"signed-in" | "refused" | "unreachable"> {
  const { data, error } = await client.auth.getSession();
  if (data.session) return "signed-in";
  return error?.name === "AuthRetryableFetchError" ? "unreachable" : "refused";
}

function after(ms: number): { done: Promise<"limit">; cancel(): void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const done = new Promise<"limit">((resolve) => {
    timer = setTimeout(() => resolve("limit"), ms);
  });
  return { done, cancel: () => clearTimeout(timer) };
}

/**
 * Whether a sign-in session is stored. A stored session counts even when its
 * access token has expired (as it has the morning after): the check never waits
 * on the network for longer than `limitMs`, and offline it does not ask at all.
 * Only a refresh that the service refuses outright ends signed out. Any failure to
 * tell counts as no session.
 */
export async function hasStoredSession(limitMs: number = SESSION_CHECK_LIMIT_MS): Promise<boolean> {
  try {
    // The database-service client is loaded here and not with the page, so the
    // card is on screen before its weight is.
    const { createClient, readStoredSession } = await import("@/lib/supabase/client");
    const client = createClient();
    if ((await readStoredSession(client)) === null) return false;
    if (isNetworkUnavailable()) return true;
    const limit = after(limitMs);
    try {
      return (await Promise.race([clientVerdict(client), limit.done])) !== "refused";
    } finally {
      limit.cancel();
    }
  } catch {
    return false;
  }
}

/**
 * Replaces the page with the route, without a history entry. This is a document
 * replacement and not a change of the client-side router: with the export's
 * trailing slashes the router would show "/select-profile/", and the hand-off of
 * that bridged route would carry the slash to the hosted application.
 */
export function replaceRoute(route: typeof SIGNED_IN_ROUTE | typeof SIGNED_OUT_ROUTE): void {
  replaceDocumentLocation(route);
}
