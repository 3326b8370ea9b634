// Where a replay gets the credential it sends. Queued entries carry no
// authorization header, so each replayed request is signed with the session that
// is current when it is sent.

export type ReplayAccessTokenProvider = () => Promise<string | null>;

let provider: ReplayAccessTokenProvider | null = null;
let storedProvider: ReplayAccessTokenProvider | null = null;

/**
 * Installs the token sources; the database-service client module installs itself.
 * `next` gives a token fit to send (the client refreshes an expired one, which
 * needs the network); `stored` gives the stored session's token as it is, expired
 * or not, without the network, which is enough to tell whose session it is. When
 * `stored` is not given, `next` serves for both.
 */
export function setReplayAccessTokenProvider(
  next: ReplayAccessTokenProvider | null,
  stored: ReplayAccessTokenProvider | null = next,
): void {
  provider = next;
  storedProvider = stored;
}

async function ensureProvider(): Promise<void> {
  if (!provider) {
    const clientModule = await import("@/lib/supabase/client");
    clientModule.installReplayAccessTokenProvider();
  }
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
    await ensureProvider();
    return provider ? await provider() : null;
  } catch {
    return null;
  }
}

/**
 * The token of the stored session as it is, or null when none can be read. It
 * may have expired; it still names the session's user, and reading it never waits
 * on the network (a refresh while offline is retried for half a minute).
 */
export async function getStoredAccessToken(): Promise<string | null> {
  try {
    await ensureProvider();
    return storedProvider ? await storedProvider() : null;
  } catch {
    return null;
  }
}
