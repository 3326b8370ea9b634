// Password sign-in with the real client library against the database-service fixture.
import { AuthApiError, AuthRetryableFetchError, type SupabaseClient } from "@supabase/supabase-js";
import { describe, expect, it, vi } from "vitest";
import { createClient } from "@/lib/supabase/client";
import { ACTIVE_PROFILE_KEY, ACTIVE_SUPPLIER_KEY } from "@/runtime/profiles";
import { passwordSignIn } from "./password-sign-in";
import { emailOf, PASSWORD, withSignInFixture, type Situation } from "./testing/sign-in-seed";
import { passwordSignInErrorText, SIGN_IN_TIMEOUT_MS } from "./texts";

const { fixture } = withSignInFixture();

describe("password sign-in", () => {
  it.each<{ situation: Situation; route: string; active?: [string, string] }>([
    { situation: "supplierManager", route: "/supplier/dashboard", active: [ACTIVE_SUPPLIER_KEY, "su-manager"] },
    { situation: "supplierCashier", route: "/select-profile" },
    { situation: "businessAdmin", route: "/dashboard", active: [ACTIVE_PROFILE_KEY, "m-admin"] },
    { situation: "businessManager", route: "/select-profile" },
    { situation: "bothKinds", route: "/select-profile" },
    { situation: "noProfiles", route: "/auth/complete-profile" },
  ])("$situation ends on $route", async ({ situation, route, active }) => {
    window.localStorage.setItem(ACTIVE_PROFILE_KEY, "left-from-before");
    expect(await passwordSignIn(createClient(), emailOf(situation), PASSWORD)).toBe(route);
    if (active) {
      expect(window.localStorage.getItem(active[0])).toBe(active[1]);
    } else {
      // The sign-in forgot the earlier choice and made none.
      expect(window.localStorage.getItem(ACTIVE_PROFILE_KEY)).toBeNull();
      expect(window.localStorage.getItem(ACTIVE_SUPPLIER_KEY)).toBeNull();
    }
  });

  it("stops a verified second factor at the first level before any profile is read", async () => {
    const before = (await fixture().requests()).length;
    expect(await passwordSignIn(createClient(), emailOf("totp"), PASSWORD)).toBe("/login?mfa_required=1");
    const after = (await fixture().requests()).slice(before);
    expect(after.filter((r) => r.path.startsWith("/rest/v1/"))).toEqual([]);
    // The first-level session stays stored.
    expect((await createClient().auth.getSession()).data.session).not.toBeNull();
  });

  it("raises the service's refusal, which a wrong password turns into a Spanish text", async () => {
    const failure = await passwordSignIn(createClient(), emailOf("businessAdmin"), "wrong").catch((e: unknown) => e);
    expect(failure).toMatchObject({ code: "invalid_credentials", message: "Invalid login credentials" });
    expect(passwordSignInErrorText(failure)).toBe("Correo o contraseña incorrectos. Revísalos e intenta de nuevo.");
  });

  it("gives up after 20 seconds with the time-out text", async () => {
    vi.useFakeTimers();
    const signInWithPassword = vi.fn(() => new Promise<never>(() => {}));
    const client = { auth: { signInWithPassword } } as unknown as SupabaseClient;
    const attempt = passwordSignIn(client, "a@example.test", "x").catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(SIGN_IN_TIMEOUT_MS - 1);
    expect(vi.getTimerCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    const failure = await attempt;
    expect(failure).toEqual(new Error("Timeout al iniciar sesión."));
    expect(passwordSignInErrorText(failure)).toBe("El inicio de sesión tardó demasiado. Intenta de nuevo.");
  });

  it("clears its timer when the service answers first", async () => {
    vi.useFakeTimers();
    const client = {
      auth: { signInWithPassword: vi.fn(async () => ({ data: { user: null, session: null }, error: null })) },
    } as unknown as SupabaseClient;
    await expect(passwordSignIn(client, "a@example.test", "x")).rejects.toThrow(
      "No se pudo obtener el usuario autenticado.",
    );
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("the text of a failed sign-in", () => {
  it.each([
    { name: "not an error object", failure: "boom", text: "Credenciales inválidas." },
    { name: "an empty message", failure: new Error("   "), text: "Credenciales inválidas." },
    {
      name: "Failed to fetch",
      failure: new TypeError("Failed to fetch"),
      text: "No se pudo conectar con autenticación. Revisa tu conexión e intenta de nuevo.",
    },
    {
      name: "network in any case",
      failure: new Error("NetworkError when attempting to fetch resource."),
      text: "No se pudo conectar con autenticación. Revisa tu conexión e intenta de nuevo.",
    },
    {
      name: "timeout in any case",
      failure: new Error("Request Timeout"),
      text: "El inicio de sesión tardó demasiado. Intenta de nuevo.",
    },
    {
      name: "network wins over timeout",
      failure: new Error("network timeout"),
      text: "No se pudo conectar con autenticación. Revisa tu conexión e intenta de nuevo.",
    },
    {
      name: "the service's own text, trimmed",
      failure: new Error("  Email not confirmed "),
      text: "Email not confirmed",
    },
    {
      name: "wrong credentials, by their code",
      failure: new AuthApiError("Invalid login credentials", 400, "invalid_credentials"),
      text: "Correo o contraseña incorrectos. Revísalos e intenta de nuevo.",
    },
    {
      name: "an e-mail not confirmed, by its code",
      failure: new AuthApiError("Email not confirmed", 400, "email_not_confirmed"),
      text: "Tu correo todavía no está confirmado. Abre el enlace de confirmación que te enviamos e intenta de nuevo.",
    },
    {
      name: "too many attempts, by their code",
      failure: new AuthApiError("Request rate limit reached", 429, "over_request_rate_limit"),
      text: "Demasiados intentos de inicio de sesión. Espera unos minutos e intenta de nuevo.",
    },
    {
      name: "too many attempts from a service that names no code",
      failure: new AuthApiError("Too many requests", 429, undefined),
      text: "Demasiados intentos de inicio de sesión. Espera unos minutos e intenta de nuevo.",
    },
    {
      name: "the service unreachable behind a gateway",
      failure: new AuthRetryableFetchError("Bad Gateway", 502),
      text: "No se pudo conectar con autenticación. Revisa tu conexión e intenta de nuevo.",
    },
    {
      name: "another code keeps the service's own message",
      failure: new AuthApiError("User is banned", 400, "user_banned"),
      text: "User is banned",
    },
  ])("$name", ({ failure, text }) => {
    expect(passwordSignInErrorText(failure)).toBe(text);
  });
});
