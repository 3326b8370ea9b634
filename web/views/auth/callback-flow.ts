// The sign-in callback: turns what the address carries into a stored session and
// decides the route where the user continues.
import type { SupabaseClient, EmailOtpType } from "@supabase/supabase-js";
import { isNetworkError } from "@/runtime/offline/connectivity";
import {
  getProfilesForUserClient,
  getSupplierProfilesForUserClient,
  setActiveProfileClient,
  setActiveSupplierProfileClient,
} from "@/runtime/profiles";
import { profileDestination } from "./destinations";
import { secondFactorMissing } from "./mfa";
import { consumePendingSignIn, SIGN_IN_STATE_KEY } from "./pending-sign-in";
import { MFA_REQUIRED_ROUTE } from "./password-sign-in";
import { UNREQUESTED_RETURN } from "./texts";

const REGISTRATION_PATHS = ["/register/business", "/register/supplier", "/auth/complete-profile"];

export interface CallbackAddress {
  search: string;
  hash: string;
  /** The page's own origin, against which `next` must stay. */
  origin: string;
}

function loginWithError(code: string): string {
  return `/login?error=${encodeURIComponent(code)}`;
}

/** A requested next route: a path of this origin, never a scheme-relative address. */
export function acceptedNext(next: string | null, origin: string): string | null {
  if (next === null || !next.startsWith("/") || next.startsWith("//")) return null;
  // A backslash reads as a slash to the URL parser, so "/\host" would leave the origin.
  try {
    if (new URL(next, origin).origin !== origin) return null;
  } catch {
    return null;
  }
  return next;
}

export function isRegistrationPath(route: string): boolean {
  return REGISTRATION_PATHS.some((prefix) => route.startsWith(prefix));
}

function nonEmptyText(value: unknown): boolean {
  return typeof value === "string" && value.trim() !== "";
}

async function routeAfterSignIn(
  client: SupabaseClient,
  search: URLSearchParams,
  origin: string,
  carriedSomething: boolean,
): Promise<string> {
  const { data } = await client.auth.getUser();
  const user = data.user;
  if (!user) return carriedSomething ? loginWithError("auth_failed") : "/login";

  if (await secondFactorMissing(client)) return MFA_REQUIRED_ROUTE;

  const metadata = (user.user_metadata ?? {}) as Record<string, unknown>;
  const role = typeof metadata.role === "string" ? metadata.role : null;
  const [business, supplier] = await Promise.all([
    getProfilesForUserClient(user.id),
    getSupplierProfilesForUserClient(user.id),
  ]);
  const total = business.length + supplier.length;

  const next = acceptedNext(search.get("next"), origin);
  if (next !== null) {
    if (isRegistrationPath(next)) return next;
    if (total > 1) return "/select-profile";
  }

  const destination = profileDestination(business, supplier);
  if (destination !== null) {
    if (destination.activate?.kind === "supplier") await setActiveSupplierProfileClient(destination.activate.id);
    if (destination.activate?.kind === "business") await setActiveProfileClient(destination.activate.id);
    return destination.route;
  }

  try {
    const owned = await client
      .from("businesses")
      .select("onboarding_completed")
      .eq("owner_id", user.id)
      .limit(1)
      .maybeSingle();
    const business = owned.error ? null : (owned.data as { onboarding_completed?: unknown } | null);
    if (business) return business.onboarding_completed === true ? "/dashboard" : "/onboarding";
  } catch {
    // A failed read counts as no business.
  }
  if (role === "supplier") return "/register/supplier?from=oauth";
  if (nonEmptyText(metadata.phone) && nonEmptyText(metadata.business_name)) return "/onboarding";
  return "/auth/complete-profile";
}

async function completeCallback(client: SupabaseClient, address: CallbackAddress): Promise<string> {
  const search = new URLSearchParams(address.search);
  const code = search.get("code");
  const tokenHash = search.get("token_hash");
  const type = search.get("type");
  const error = search.get("error");
  const fragment = new URLSearchParams(address.hash.length > 1 ? address.hash.replace(/^#/, "") : "");
  const accessToken = fragment.get("access_token");
  const refreshToken = fragment.get("refresh_token");
  const carriedSession = Boolean(accessToken && refreshToken);
  const verifiable = Boolean(tokenHash && type);

  // A return of any form is the return of the sign-in this app started only when
  // it carries that sign-in's state; the state is then used up. Anything else, a
  // forged refusal included, stores nothing and leaves the started sign-in pending.
  if (error !== null || carriedSession || code || verifiable) {
    const kind = consumePendingSignIn(search.get(SIGN_IN_STATE_KEY));
    if (kind === null) return loginWithError(UNREQUESTED_RETURN);
    // A registration returns through the service's code exchange, never with tokens.
    if (error === null && !code && kind !== "web-sign-in") return loginWithError(UNREQUESTED_RETURN);
  }

  if (error !== null) return loginWithError(search.get("error_description") || error);

  let established = false;
  if (carriedSession) {
    const { error: setError } = await client.auth.setSession({
      access_token: accessToken!,
      refresh_token: refreshToken!,
    });
    established = !setError;
  }

  if (!established && code) {
    const { error: exchangeError } = await client.auth.exchangeCodeForSession(code);
    if (exchangeError) {
      // The client may have exchanged the code by itself when it started.
      const { data } = await client.auth.getUser();
      if (!data.user) return loginWithError("auth_failed");
    }
  }

  if (!established && verifiable) {
    const { error: verifyError } = await client.auth.verifyOtp({
      token_hash: tokenHash!,
      type: type as EmailOtpType,
    });
    if (verifyError) return loginWithError("verification_failed");
  }

  return routeAfterSignIn(client, search, address.origin, Boolean(code) || verifiable || carriedSession);
}

/** Runs the callback once; every failure ends on the sign-in page with its code. */
export async function runAuthCallback(client: SupabaseClient, address: CallbackAddress): Promise<string> {
  try {
    return await completeCallback(client, address);
  } catch (failure) {
    return loginWithError(isNetworkError(failure) ? "network_unavailable" : "auth_failed");
  }
}
