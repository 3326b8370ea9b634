// The callback page's run with the real client library against the database-service
// fixture: every accepted address form, the guards and the destinations.
import { describe, expect, it, vi } from "vitest";
import { createClient, resetClientForTests } from "@/lib/supabase/client";
import { acceptedNext, runAuthCallback } from "./callback-flow";
import { consumePendingSignIn, markPendingSignIn, PENDING_SIGN_IN_LIFETIME_MS } from "./pending-sign-in";

/** The state the shell gave the sign-in these tests start. */
const STATE = "s7aTe-of-the-started-sign-in";
/** A web sign-in started now, as the sign-in page starts it. */
function startWebSignIn(): void {
  markPendingSignIn("web-sign-in", STATE);
}
import { emailOf, PASSWORD, withSignInFixture, userId, type Situation } from "./testing/sign-in-seed";
import { UNREQUESTED_RETURN } from "./texts";

const { fixture } = withSignInFixture();
const ORIGIN = window.location.origin;
const LOOPBACK = "http://127.0.0.1:17654/auth/callback";

interface Tokens {
  access_token: string;
  refresh_token: string;
}

async function signIn(situation: Situation): Promise<void> {
  const { error } = await createClient().auth.signInWithPassword({ email: emailOf(situation), password: PASSWORD });
  expect(error).toBeNull();
  // The callback is a new page load.
  resetClientForTests();
}

/** A session of `situation` handed over by someone else, as the hosted sign-in would. */
function tokensOf(situation: Situation): Promise<Tokens> {
  return fixture().control<Tokens>("session", { email: emailOf(situation) });
}

async function tokenHashOf(situation: Situation): Promise<string> {
  return (await fixture().control<{ token_hash: string }>("otp", { email: emailOf(situation) })).token_hash;
}

function fragmentOf(tokens: Tokens): string {
  return `#access_token=${tokens.access_token}&refresh_token=${tokens.refresh_token}&token_type=bearer&expires_in=3600`;
}

/** Starts an OAuth registration the way the registration page does and plays the system browser. */
async function oauthCode(redirectTo: string): Promise<URL> {
  markPendingSignIn("oauth-registration", STATE);
  const withState = new URL(redirectTo);
  withState.searchParams.set("state", STATE);
  const { data } = await createClient().auth.signInWithOAuth({
    provider: "google",
    options: { redirectTo: withState.toString(), skipBrowserRedirect: true },
  });
  const toProvider = await fetch(data.url!, { redirect: "manual" });
  const back = await fetch(toProvider.headers.get("location")!, { redirect: "manual" });
  resetClientForTests();
  return new URL(back.headers.get("location")!);
}

function loginError(code: string): string {
  return `/login?error=${encodeURIComponent(code)}`;
}

async function signedInUser(): Promise<string | null> {
  resetClientForTests();
  const { data } = await createClient().auth.getSession();
  return data.session?.user.id ?? null;
}

async function callback(search = "", hash = ""): Promise<string> {
  return runAuthCallback(createClient(), { search, hash, origin: ORIGIN });
}

describe("the callback page's run", () => {
  it.each<{ name: string; run: () => Promise<string>; route: string; user?: Situation | null }>([
    {
      name: "a refusal goes to the sign-in page with its description, and the code is not exchanged",
      run: () => {
        startWebSignIn();
        return callback(`?state=${STATE}&error=access_denied&error_description=Acceso%20denegado&code=abc`);
      },
      route: loginError("Acceso denegado"),
      user: null,
    },
    {
      name: "a refusal without a description shows its code",
      run: () => {
        startWebSignIn();
        return callback(`?state=${STATE}&error=server_error`);
      },
      route: loginError("server_error"),
    },
    {
      name: "a lone access token in the fragment is ignored",
      run: async () => {
        startWebSignIn();
        return callback(`?state=${STATE}`, `#access_token=${(await tokensOf("businessAdmin")).access_token}`);
      },
      route: "/login",
      user: null,
    },
    {
      name: "a requested session in the fragment is stored and routed, and a code beside it is not exchanged",
      run: async () => {
        startWebSignIn();
        return callback(`?state=${STATE}&code=not-a-code`, fragmentOf(await tokensOf("businessAdmin")));
      },
      route: "/dashboard",
      user: "businessAdmin",
    },
    {
      name: "an empty address with a stored session routes as a fresh sign-in",
      run: async () => {
        await signIn("supplierManager");
        return callback();
      },
      route: "/supplier/dashboard",
    },
    {
      name: "an empty address without a session goes to the sign-in page without an error",
      run: () => callback(),
      route: "/login",
    },
    {
      name: "a type without a token hash is not verified",
      run: () => callback("?type=magiclink"),
      route: "/login",
    },
    {
      name: "a token hash without a type is not verified",
      run: async () => callback(`?token_hash=${await tokenHashOf("businessAdmin")}`),
      route: "/login",
    },
    {
      name: "a requested one-time token is verified",
      run: async () => {
        startWebSignIn();
        return callback(`?state=${STATE}&token_hash=${await tokenHashOf("businessManager")}&type=magiclink`);
      },
      route: "/select-profile",
      user: "businessManager",
    },
    {
      name: "a refused one-time token is reported as such",
      run: async () => {
        startWebSignIn();
        return callback(`?state=${STATE}&token_hash=used-or-unknown&type=magiclink`);
      },
      route: loginError("verification_failed"),
    },
    {
      name: "a code is exchanged with the verifier of the registration that asked for it",
      run: async () => {
        const back = await oauthCode(`${LOOPBACK}?next=${encodeURIComponent("/register/supplier?from=oauth")}`);
        return callback(back.search);
      },
      route: "/register/supplier?from=oauth",
      user: "businessAdmin",
    },
    {
      name: "a code without the verifier of its flow fails",
      run: async () => {
        const back = await oauthCode(LOOPBACK);
        window.localStorage.clear();
        for (const c of document.cookie.split(";")) document.cookie = `${c.split("=")[0].trim()}=; Max-Age=0; Path=/`;
        markPendingSignIn("oauth-registration", STATE);
        return callback(back.search);
      },
      route: loginError("auth_failed"),
      user: null,
    },
    {
      name: "a verified second factor at the first level stops before the profiles",
      run: async () => {
        await signIn("totp");
        return callback("?next=%2Fregister%2Fbusiness");
      },
      route: "/login?mfa_required=1",
    },
  ])("$name", async ({ run, route, user }) => {
    expect(await run()).toBe(route);
    if (user !== undefined) expect(await signedInUser()).toBe(user === null ? null : userId(user));
  });

  it.each<{ name: string; situation: Situation; next: string; route: string }>([
    {
      name: "a registration path is followed even with profiles",
      situation: "bothKinds",
      next: "/register/supplier?from=oauth",
      route: "/register/supplier?from=oauth",
    },
    {
      name: "another path with one owner profile ends on the dashboard",
      situation: "businessAdmin",
      next: "/pos",
      route: "/dashboard",
    },
    {
      name: "another path with two profiles ends on the selector",
      situation: "twoProfiles",
      next: "/pos",
      route: "/select-profile",
    },
    {
      name: "two leading slashes are ignored",
      situation: "twoProfiles",
      next: "//evil.example/register/business",
      route: "/select-profile",
    },
    {
      name: "a path without a leading slash is ignored",
      situation: "businessAdmin",
      next: "register/business",
      route: "/dashboard",
    },
    {
      name: "a backslash that would leave the origin is ignored",
      situation: "businessAdmin",
      next: "/\\evil.example/register/business",
      route: "/dashboard",
    },
  ])("next: $name", async ({ situation, next, route }) => {
    await signIn(situation);
    expect(await callback(`?next=${encodeURIComponent(next)}`)).toBe(route);
  });

  it.each<{ name: string; situation: Situation; route: string; hideOwnedBusinesses?: boolean }>([
    {
      name: "a supplier by its metadata registers as a supplier",
      situation: "supplierRole",
      route: "/register/supplier?from=oauth",
    },
    {
      name: "phone and business name given at sign-up go to onboarding",
      situation: "withBusinessData",
      route: "/onboarding",
    },
    {
      name: "an empty business name completes the profile first",
      situation: "noProfiles",
      route: "/auth/complete-profile",
    },
    {
      name: "an owner whose onboarding is done ends on the dashboard",
      situation: "ownerOnboarded",
      route: "/dashboard",
      hideOwnedBusinesses: true,
    },
    {
      name: "an owner whose onboarding is not done ends on onboarding",
      situation: "ownerNotOnboarded",
      route: "/onboarding",
      hideOwnedBusinesses: true,
    },
  ])("new user: $name", async ({ situation, route, hideOwnedBusinesses }) => {
    await signIn(situation);
    if (hideOwnedBusinesses) {
      // Both profile lists empty although the user owns a business.
      const network = globalThis.fetch;
      vi.stubGlobal("fetch", (input: RequestInfo | URL, init?: RequestInit) =>
        String(input).includes("/rest/v1/rpc/get_user_businesses")
          ? Promise.resolve(new Response("[]", { headers: { "content-type": "application/json" } }))
          : network(input, init),
      );
    }
    expect(await callback()).toBe(route);
  });

  it("a lost connection while the profiles load ends on the sign-in page with network_unavailable", async () => {
    await signIn("businessAdmin");
    const network = globalThis.fetch;
    vi.stubGlobal("fetch", (input: RequestInfo | URL, init?: RequestInit) =>
      String(input).includes("/rest/v1/app_users")
        ? Promise.reject(new TypeError("Failed to fetch"))
        : network(input, init),
    );
    expect(await callback()).toBe(loginError("network_unavailable"));
  }, 20_000);
});

describe("sign-in returns that no sign-in of this app started", () => {
  it.each<{ name: string; address: () => Promise<[string, string]>; pending?: "expired" | "started" }>([
    { name: "a session in the fragment", address: async () => ["", fragmentOf(await tokensOf("attacker"))] },
    {
      name: "a one-time token",
      address: async () => [`?token_hash=${await tokenHashOf("attacker")}&type=magiclink`, ""],
    },
    {
      name: "a session after the started sign-in expired",
      address: async () => [`?state=${STATE}`, fragmentOf(await tokensOf("attacker"))],
      pending: "expired",
    },
    {
      name: "a forged one-time token while a sign-in is pending",
      address: async () => [`?token_hash=${await tokenHashOf("attacker")}&type=magiclink`, ""],
      pending: "started",
    },
    {
      name: "a forged session with a guessed state while a sign-in is pending",
      address: async () => ["?state=guessed", fragmentOf(await tokensOf("attacker"))],
      pending: "started",
    },
  ])("$name is refused and stores nothing", async ({ address, pending }) => {
    if (pending === "expired") markPendingSignIn("web-sign-in", STATE, Date.now() - PENDING_SIGN_IN_LIFETIME_MS - 1);
    if (pending === "started") startWebSignIn();
    const [search, hash] = await address();
    expect(await callback(search, hash)).toBe(loginError(UNREQUESTED_RETURN));
    expect(await signedInUser()).toBeNull();
  });

  it("keeps the signed-in user when a return of another account arrives", async () => {
    await signIn("businessAdmin");
    expect(await callback("", fragmentOf(await tokensOf("attacker")))).toBe(loginError(UNREQUESTED_RETURN));
    expect(await signedInUser()).toBe(userId("businessAdmin"));
  });

  it.each([
    { name: "a refusal", search: "?error=x" },
    { name: "a code", search: "?code=forged" },
    { name: "a one-time token", search: "?token_hash=forged&type=magiclink" },
  ])("a forged $name does not cancel the user's own pending sign-in", async ({ search }) => {
    startWebSignIn();
    expect(await callback(search)).toBe(loginError(UNREQUESTED_RETURN));
    resetClientForTests();
    expect(await callback(`?state=${STATE}`, fragmentOf(await tokensOf("businessAdmin")))).toBe("/dashboard");
    expect(await signedInUser()).toBe(userId("businessAdmin"));
  });

  it("accepts the started sign-in's return once", async () => {
    startWebSignIn();
    const own = fragmentOf(await tokensOf("businessAdmin"));
    expect(await callback(`?state=${STATE}`, own)).toBe("/dashboard");
    resetClientForTests();
    expect(await callback(`?state=${STATE}`, fragmentOf(await tokensOf("attacker")))).toBe(
      loginError(UNREQUESTED_RETURN),
    );
    expect(await signedInUser()).toBe(userId("businessAdmin"));
    expect(consumePendingSignIn(STATE)).toBeNull();
  });

  it("a registration's state does not admit a session in the fragment", async () => {
    markPendingSignIn("oauth-registration", STATE);
    expect(await callback(`?state=${STATE}`, fragmentOf(await tokensOf("attacker")))).toBe(
      loginError(UNREQUESTED_RETURN),
    );
    expect(await signedInUser()).toBeNull();
  });
});

describe("acceptedNext", () => {
  it.each([
    ["/register/supplier?from=oauth", "/register/supplier?from=oauth"],
    ["/pos", "/pos"],
    ["//evil.example", null],
    ["/\\evil.example", null],
    ["https://evil.example/", null],
    ["pos", null],
    [null, null],
  ])("%s -> %s", (next, accepted) => {
    expect(acceptedNext(next, ORIGIN)).toBe(accepted);
  });
});
