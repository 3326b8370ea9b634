// The session check with the real client library and its cookie storage, against a
// stand-in for the network: what a stored session leads to when its access token
// has expired and the service answers, refuses, or cannot be reached.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createClient, readStoredSession, resetClientForTests } from "@/lib/supabase/client";
import {
  installConnectionSwitch,
  installNetwork,
  jsonResponse,
  networkDown,
  setOnline,
} from "@/runtime/offline/test-support";
import { hasStoredSession } from "./session-route";

const DB = "http://127.0.0.1:17621";
const LIMIT_MS = 300;

let network: ReturnType<typeof installNetwork>;

function clearCookies(): void {
  for (const cookie of document.cookie.split(";")) {
    const name = cookie.split("=")[0].trim();
    if (name) document.cookie = `${name}=; Max-Age=0; Path=/`;
  }
}

function session(expiresInSeconds: number, refresh = "refresh-1") {
  const now = Math.floor(Date.now() / 1000);
  return {
    access_token: `access-${refresh}`,
    token_type: "bearer",
    expires_in: expiresInSeconds,
    expires_at: now + expiresInSeconds,
    refresh_token: refresh,
    user: { id: "user-ana", aud: "authenticated", role: "authenticated", email: "ana@example.test" },
  };
}

/** Stores a session the way the client stores it, then starts a new page load. */
async function storeSession(value: ReturnType<typeof session>): Promise<void> {
  const { storage, storageKey } = createClient().auth as unknown as {
    storage: { setItem(key: string, value: string): Promise<void> | void };
    storageKey: string;
  };
  await storage.setItem(storageKey, JSON.stringify(value));
  resetClientForTests();
}

function refreshRequests(): number {
  return network.mock.calls.filter(([input]) => String(input).includes("grant_type=refresh_token")).length;
}

beforeEach(() => {
  vi.stubEnv("NEXT_PUBLIC_SUPABASE_URL", DB);
  vi.stubEnv("NEXT_PUBLIC_SUPABASE_ANON_KEY", "test-anon-key");
  installConnectionSwitch();
  network = installNetwork();
  network.mockImplementation(networkDown);
  clearCookies();
  window.localStorage.clear();
  resetClientForTests();
});

afterEach(() => {
  resetClientForTests();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe("the session check", () => {
  it("finds no session without a stored record, and asks nobody", async () => {
    expect(await hasStoredSession(LIMIT_MS)).toBe(false);
    expect(network).not.toHaveBeenCalled();
  });

  it("takes a current session as it is, without the network", async () => {
    await storeSession(session(3600));
    expect(await hasStoredSession(LIMIT_MS)).toBe(true);
    expect(refreshRequests()).toBe(0);
  });

  it("counts an expired session at once while the browser reports no connection", async () => {
    await storeSession(session(-3600));
    setOnline(false);
    const started = performance.now();
    expect(await hasStoredSession(60_000)).toBe(true);
    expect(performance.now() - started).toBeLessThan(5000);
  });

  it("counts an expired session when the service cannot be reached, waits no longer than its limit, and keeps the session for a later refresh", async () => {
    await storeSession(session(-3600));
    const started = performance.now();
    expect(await hasStoredSession(LIMIT_MS)).toBe(true);
    const waited = performance.now() - started;
    // The library alone would retry for about 30 s before answering.
    expect(waited).toBeLessThan(LIMIT_MS + 1500);
    expect(refreshRequests()).toBeGreaterThan(0);

    // The session was kept for the client to refresh once the service answers
    // again (the library keeps it on a failure at the network).
    expect((await readStoredSession())?.refresh_token).toBe("refresh-1");
  }, 20_000);

  it("takes the refreshed session when the service renews it", async () => {
    await storeSession(session(-3600));
    network.mockImplementation(async () => jsonResponse(session(3600, "refresh-2")));
    expect(await hasStoredSession(LIMIT_MS)).toBe(true);
    const { data } = await createClient().auth.getSession();
    expect(data.session?.access_token).toBe("access-refresh-2");
  });

  it("ends signed out when the service refuses the refresh outright, and forgets the session", async () => {
    await storeSession(session(-3600));
    network.mockImplementation(async () =>
      jsonResponse(
        {
          code: "refresh_token_not_found",
          error_code: "refresh_token_not_found",
          msg: "Invalid Refresh Token: Refresh Token Not Found",
        },
        { status: 400 },
      ),
    );
    expect(await hasStoredSession(LIMIT_MS)).toBe(false);
    resetClientForTests();
    expect(await hasStoredSession(LIMIT_MS)).toBe(false);
  });

  it.each([
    { name: "not JSON", value: "not json" },
    { name: "without tokens", value: JSON.stringify({ expires_at: 1 }) },
  ])("finds no session in a stored record that is $name", async ({ value }) => {
    const { storage, storageKey } = createClient().auth as unknown as {
      storage: { setItem(key: string, value: string): Promise<void> | void };
      storageKey: string;
    };
    await storage.setItem(storageKey, value);
    resetClientForTests();
    expect(await hasStoredSession(LIMIT_MS)).toBe(false);
  });
});
