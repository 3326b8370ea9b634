// The one database-service client of a page load.
import { createBrowserClient } from "@supabase/ssr";
import type { SupabaseClient } from "@supabase/supabase-js";
import { offlineAwareFetch } from "@/runtime/offline/fetch";
import { setReplayAccessTokenProvider } from "@/runtime/offline/replay-auth";

let client: SupabaseClient | null = null;

function requiredSetting(name: string, value: string | undefined): string {
  const trimmed = (value ?? "").trim();
  if (trimmed === "") {
    throw new Error(`createClient: the setting ${name} is empty; the database-service client needs it`);
  }
  return trimmed;
}

// Read through literal property names so that the build inlines the values.
function settings(): { url: string; anonKey: string } {
  return {
    url: requiredSetting("NEXT_PUBLIC_SUPABASE_URL", process.env.NEXT_PUBLIC_SUPABASE_URL),
    anonKey: requiredSetting("NEXT_PUBLIC_SUPABASE_ANON_KEY", process.env.NEXT_PUBLIC_SUPABASE_ANON_KEY),
  };
}

/**
 * Returns the shared client, creating it on the first call. The session lives in the
 * library's cookie storage on the local app origin ("sb-<project ref>-auth-token",
 * and the PKCE verifier beside it), so a later page load finds it again.
 */
export function createClient(): SupabaseClient {
  if (client) return client;
  const { url, anonKey } = settings();
  client = createBrowserClient(url, anonKey, {
    auth: {
      flowType: "pkce",
      persistSession: true,
      autoRefreshToken: true,
      detectSessionInUrl: true,
    },
    global: { fetch: offlineAwareFetch as typeof fetch },
    // This module already keeps one client per page load.
    isSingleton: false,
  });
  installReplayAccessTokenProvider();
  return client;
}

/** A session record as the client stores it. */
export interface StoredSession {
  access_token: string;
  refresh_token: string;
  expires_at: number;
}

/** The storage the client keeps its session in, and the key it uses there. */
interface ClientStorage {
  storage: { getItem(key: string): string | null | Promise<string | null> };
  storageKey: string;
}

/**
 * The session record in the client's storage (the library's cookie storage on
 * this origin), as it is: its access token may have expired. Reads the storage
 * only; nothing goes to the network. Null when there is no usable record: tokens
 * and an expiry, as the client library itself requires of a stored session.
 */
export async function readStoredSession(current: SupabaseClient = createClient()): Promise<StoredSession | null> {
  // The library keeps these two members to itself in its types; they are the
  // storage adapter it was given and the key it stores the session under, so the
  // record is read and decoded exactly as the library reads it.
  const { storage, storageKey } = current.auth as unknown as ClientStorage;
  const raw = await storage.getItem(storageKey);
  if (raw === null || raw === "") return null;
  let record: unknown;
  try {
    record = JSON.parse(raw);
  } catch {
    return null;
  }
  if (typeof record !== "object" || record === null) return null;
  const { access_token, refresh_token, expires_at } = record as Record<string, unknown>;
  if (typeof access_token !== "string" || typeof refresh_token !== "string" || typeof expires_at !== "number") {
    return null;
  }
  return { access_token, refresh_token, expires_at };
}

/**
 * Lets the offline replay sign each request with the current session. Without a
 * session the request goes out with the public key, as the client itself would send
 * it; the service then refuses what needs a signed-in user and the entry stays queued.
 * Whose session it is comes from the stored record, without the network.
 */
export function installReplayAccessTokenProvider(): void {
  setReplayAccessTokenProvider(
    async () => {
      const current = createClient();
      const { data } = await current.auth.getSession();
      return data.session?.access_token ?? settings().anonKey;
    },
    async () => (await readStoredSession())?.access_token ?? settings().anonKey,
  );
}

/** Forgets the shared client, as a new page load would. */
export function resetClientForTests(): void {
  client = null;
  setReplayAccessTokenProvider(null);
}
