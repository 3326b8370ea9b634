// The real database-service client library (the page's own createClient, with the
// offline transport) against the fixture of tests/fixtures/dbservice: every call the
// sign-in pages and the profile client make must work unchanged against it.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createClient, resetClientForTests } from "@/lib/supabase/client";
import { getOfflineMutationQueue } from "@/runtime/offline/mutation-queue";
import { syncOfflineMutations, whenOfflineReplayIdle } from "@/runtime/offline/sync";
import { FIXTURE_ANON_KEY, startDbServiceFixture, type DbServiceFixture } from "./testing/dbservice-fixture";

const OWNER = "00000000-0000-4000-8000-0000000000a1";
const TOTP_USER = "00000000-0000-4000-8000-0000000000a2";
const BUSINESS = "00000000-0000-4000-8000-0000000000b1";
const LOOPBACK = "http://127.0.0.1:17654/auth/callback";

const SEED = {
  users: [
    { id: OWNER, email: "owner@example.test", password: "correct horse", user_metadata: { name: "Olga" } },
    {
      id: TOTP_USER,
      email: "totp@example.test",
      password: "correct horse",
      factors: [{ id: "f1", factor_type: "totp", status: "verified", secret: "JBSWY3DPEHPK3PXP" }],
    },
  ],
  providers: { google: { email: "new@example.test", user_metadata: { name: "Nuevo" } } },
  tables: {
    businesses: [{ id: BUSINESS, name: "Colmado", owner_id: OWNER, onboarding_completed: true }],
    app_users: [
      { id: "m1", auth_uid: OWNER, business_id: BUSINESS, name: "Olga", role: "owner", is_active: true },
      { id: "m2", auth_uid: OWNER, business_id: BUSINESS, name: "Olga", role: "cashier", is_active: false },
    ],
    employee_permissions: [{ id: "p1", user_id: "m1", permissions: { pos: true }, is_active: true }],
  },
};

let fixture: DbServiceFixture;

beforeAll(async () => {
  fixture = await startDbServiceFixture(SEED);
}, 30_000);

afterAll(async () => {
  await fixture?.stop();
});

function clearCookies(): void {
  for (const cookie of document.cookie.split(";")) {
    const name = cookie.split("=")[0].trim();
    if (name) document.cookie = `${name}=; Max-Age=0; Path=/`;
  }
}

beforeEach(() => {
  vi.stubEnv("NEXT_PUBLIC_SUPABASE_URL", fixture.origin);
  vi.stubEnv("NEXT_PUBLIC_SUPABASE_ANON_KEY", FIXTURE_ANON_KEY);
  clearCookies();
  window.localStorage.clear();
  resetClientForTests();
});

afterEach(async () => {
  await whenOfflineReplayIdle();
  resetClientForTests();
  vi.unstubAllEnvs();
});

async function signIn(email = "owner@example.test") {
  const { data, error } = await createClient().auth.signInWithPassword({ email, password: "correct horse" });
  expect(error).toBeNull();
  return data;
}

describe("auth wire forms", () => {
  it("signs in with a password and keeps the session in the cookie storage for the next page load", async () => {
    const data = await signIn();
    expect(data.user?.id).toBe(OWNER);
    expect(data.session?.access_token.split(".")).toHaveLength(3);
    expect(document.cookie).toContain("sb-127-auth-token");

    resetClientForTests();
    const { data: user } = await createClient().auth.getUser();
    expect(user.user?.email).toBe("owner@example.test");
  });

  it("answers a wrong password with the service's own message", async () => {
    const { data, error } = await createClient().auth.signInWithPassword({
      email: "owner@example.test",
      password: "x",
    });
    expect(data.session).toBeNull();
    expect(error?.message).toBe("Invalid login credentials");
    expect(error?.status).toBe(400);
  });

  it("lists verified factors and reads the assurance level from the token's claims", async () => {
    await signIn("totp@example.test");
    const client = createClient();
    const { data: factors } = await client.auth.mfa.listFactors();
    expect(factors?.totp.map((f) => f.status)).toEqual(["verified"]);
    const { data: level } = await client.auth.mfa.getAuthenticatorAssuranceLevel();
    expect(level).toMatchObject({
      currentLevel: "aal1",
      nextLevel: "aal2",
      currentAuthenticationMethods: [expect.objectContaining({ method: "password" })],
    });
  });

  it("exchanges an OAuth code with the verifier the client stored when it started the flow", async () => {
    const client = createClient();
    const { data, error } = await client.auth.signInWithOAuth({
      provider: "google",
      options: {
        redirectTo: `${LOOPBACK}?next=%2Fregister%2Fsupplier`,
        skipBrowserRedirect: true,
        queryParams: { prompt: "select_account" },
      },
    });
    expect(error).toBeNull();
    const authorize = new URL(data.url!);
    expect(authorize.searchParams.get("code_challenge_method")).toBe("s256");
    expect(authorize.searchParams.get("prompt")).toBe("select_account");

    // The system browser's part: the service sends it to the provider, which sends it back.
    const toProvider = await fetch(data.url!, { redirect: "manual" });
    const back = await fetch(toProvider.headers.get("location")!, { redirect: "manual" });
    const callback = new URL(back.headers.get("location")!);
    expect(`${callback.origin}${callback.pathname}`).toBe(LOOPBACK);
    expect(callback.searchParams.get("next")).toBe("/register/supplier");

    const exchanged = await client.auth.exchangeCodeForSession(callback.searchParams.get("code")!);
    expect(exchanged.error).toBeNull();
    expect(exchanged.data.user?.email).toBe("new@example.test");
    // A code is good once.
    const again = await client.auth.exchangeCodeForSession(callback.searchParams.get("code")!);
    expect(again.error).not.toBeNull();
  });

  it("refuses a code exchanged without the verifier of the flow that asked for it", async () => {
    const first = createClient();
    const { data } = await first.auth.signInWithOAuth({
      provider: "google",
      options: { redirectTo: LOOPBACK, skipBrowserRedirect: true },
    });
    const toProvider = await fetch(data.url!, { redirect: "manual" });
    const back = await fetch(toProvider.headers.get("location")!, { redirect: "manual" });
    const code = new URL(back.headers.get("location")!).searchParams.get("code")!;
    // Another start replaces the stored verifier.
    await first.auth.signInWithOAuth({
      provider: "google",
      options: { redirectTo: LOOPBACK, skipBrowserRedirect: true },
    });
    const { error } = await first.auth.exchangeCodeForSession(code);
    expect(error?.message).toContain("code verifier");
  });

  it("verifies a one-time token hash once", async () => {
    const { token_hash } = await fixture.control<{ token_hash: string }>("otp", {
      email: "owner@example.test",
      type: "magiclink",
    });
    const client = createClient();
    const ok = await client.auth.verifyOtp({ token_hash, type: "magiclink" });
    expect(ok.data.user?.id).toBe(OWNER);
    const reused = await client.auth.verifyOtp({ token_hash, type: "magiclink" });
    expect(reused.error?.message).toBe("Email link is invalid or has expired");
  });

  it("sets a session from a pair of tokens, refreshes it and signs out", async () => {
    const tokens = await fixture.control<{ access_token: string; refresh_token: string }>("session", {
      email: "owner@example.test",
    });
    const client = createClient();
    const set = await client.auth.setSession(tokens);
    expect(set.data.user?.id).toBe(OWNER);
    const refreshed = await client.auth.refreshSession();
    expect(refreshed.data.session?.refresh_token).not.toBe(tokens.refresh_token);
    expect((await client.auth.signOut()).error).toBeNull();
    // The signed-out session's token no longer reaches the user.
    const { error } = await client.auth.getUser(tokens.access_token);
    expect(error).not.toBeNull();
  });
});

describe("REST wire forms", () => {
  it("reads with embedded resources and eq filters, calls a procedure and inserts", async () => {
    await signIn();
    const client = createClient();
    const members = await client
      .from("app_users")
      .select("id, role, businesses(name, business_type), employee_permissions(permissions, is_active)")
      .eq("auth_uid", OWNER)
      .eq("is_active", true);
    expect(members.error).toBeNull();
    expect(members.data).toEqual([
      {
        id: "m1",
        role: "owner",
        businesses: { name: "Colmado", business_type: null },
        employee_permissions: [{ permissions: { pos: true }, is_active: true }],
      },
    ]);

    const owned = await client
      .from("businesses")
      .select("id")
      .in("id", [BUSINESS, "other"])
      .is("logo_url", null)
      .maybeSingle();
    expect(owned.data).toEqual({ id: BUSINESS });

    const rpc = await client.rpc("get_user_businesses");
    expect(rpc.data).toEqual([
      {
        profile_id: "m1",
        business_id: BUSINESS,
        user_name: "Olga",
        role: "owner",
        business_name: "Colmado",
        logo_url: null,
      },
    ]);

    const inserted = await client
      .from("app_users")
      .insert({
        auth_uid: OWNER,
        business_id: BUSINESS,
        role: "owner",
        name: "Olga",
        email: "owner@example.test",
        is_active: true,
      })
      .select("id")
      .single();
    expect(inserted.error).toBeNull();
    expect(typeof (inserted.data as { id: string }).id).toBe("string");
    const log = await fixture.requests();
    expect(log.at(-1)).toMatchObject({ method: "POST", path: "/rest/v1/app_users", user: OWNER });
  });

  it("shows nothing to a caller without a session and refuses its writes", async () => {
    const client = createClient();
    expect((await client.from("businesses").select("id")).data).toEqual([]);
    const write = await client.from("products").insert({ name: "x" });
    expect(write.status).toBe(401);
  });
});

describe("offline writes and the signed-in user", () => {
  it("replays a write queued for one user only once that user is signed in again", async () => {
    await signIn("owner@example.test");
    const online = vi.spyOn(window.navigator, "onLine", "get").mockReturnValue(false);
    const queued = await createClient().from("clients").insert({ name: "Cliente sin conexión" });
    expect(queued.status).toBe(202);
    expect(getOfflineMutationQueue()[0].userId).toBe(OWNER);

    // Another user signs in on this machine before the connection returns.
    await createClient().auth.signOut({ scope: "local" });
    await signIn("totp@example.test");
    online.mockReturnValue(true);
    // Held for its own user, and not the signed-in user's pending change.
    expect(await syncOfflineMutations()).toEqual({ synced: 0, pending: 0 });
    expect(getOfflineMutationQueue()).toHaveLength(1);

    await createClient().auth.signOut({ scope: "local" });
    await signIn("owner@example.test");
    expect(await syncOfflineMutations()).toEqual({ synced: 1, pending: 0 });
    const writes = (await fixture.requests()).filter((r) => r.method === "POST" && r.path === "/rest/v1/clients");
    expect(writes.map((r) => r.user)).toEqual([OWNER]);
  });
});
