// Where a replay gets the credential it sends. Queued entries carry no
// authorization header, so each replayed request is signed with the session that
// is current when it is sent.

export type ReplayAccessTokenProvider = () => Promise<string | null>;

let provider: ReplayAccessTokenProvider | null = null;

/** Installs the token source; the database-service client module installs itself. */
export function setReplayAccessTokenProvider(next: ReplayAccessTokenProvider | null): void {
  provider = next;
}

/**
 * The bearer token for a replayed request, or null when none can be had.
 * A page that never created the database-service client still replays at mount, so
 * without an installed provider the client module is loaded here, lazily, and only
 * when there is something to send; a static import would close a cycle (the client
 * uses this layer as its transport) and put the client library on every page.
 */
export async function getReplayAccessToken(): Promise<string | null> {
  try {
    if (!provider) {
      const clientModule = await import("@/lib/supabase/client");
      clientModule.installReplayAccessTokenProvider();
    }
    return provider ? await provider() : null;
  } catch {
    return null;
  }
}
