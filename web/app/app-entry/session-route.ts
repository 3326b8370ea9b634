// Where the session check sends the user.
import { replaceDocumentLocation } from "@/runtime/app-runtime/document-actions";

export const SIGNED_IN_ROUTE = "/select-profile";
export const SIGNED_OUT_ROUTE = "/login";

/** Whether a sign-in session is stored; any failure to tell counts as none. */
export async function hasStoredSession(): Promise<boolean> {
  try {
    // The database-service client is loaded here and not with the page, so the
    // card is on screen before its weight is.
    const { createClient } = await import("@/lib/supabase/client");
    const { data } = await createClient().auth.getSession();
    return data.session !== null;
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
