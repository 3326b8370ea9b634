// The password sign-in of the sign-in page, from the typed credentials to the
// route where the user continues.
import type { SupabaseClient } from "@supabase/supabase-js";
import {
  clearActiveProfileContextClient,
  getProfilesForUserClient,
  getSupplierProfilesForUserClient,
  setActiveProfileClient,
  setActiveSupplierProfileClient,
  type ProfileSession,
} from "@/runtime/profiles";
import { profileDestination } from "./destinations";
import { secondFactorMissing } from "./mfa";
import { NO_USER_MESSAGE, SIGN_IN_TIMEOUT_MESSAGE, SIGN_IN_TIMEOUT_MS } from "./texts";

export const MFA_REQUIRED_ROUTE = "/login?mfa_required=1";
export const COMPLETE_PROFILE_ROUTE = "/auth/complete-profile";

/** Races the sign-in against the time limit; the timer never outlives the race. */
async function signInWithinLimit(client: SupabaseClient, email: string, password: string) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(SIGN_IN_TIMEOUT_MESSAGE)), SIGN_IN_TIMEOUT_MS);
  });
  try {
    return await Promise.race([client.auth.signInWithPassword({ email, password }), limit]);
  } finally {
    clearTimeout(timer);
  }
}

async function listOrEmpty<T>(listing: Promise<T[]>): Promise<T[]> {
  try {
    return await listing;
  } catch {
    return [];
  }
}

/**
 * Signs in and returns the route to replace the current one with. Failures are
 * raised for the page to word (see passwordSignInErrorText).
 */
export async function passwordSignIn(client: SupabaseClient, email: string, password: string): Promise<string> {
  clearActiveProfileContextClient();
  const { data, error } = await signInWithinLimit(client, email, password);
  if (error) throw error;
  const userId = data.user?.id;
  if (!userId) throw new Error(NO_USER_MESSAGE);

  if (await secondFactorMissing(client)) return MFA_REQUIRED_ROUTE;

  const session: ProfileSession | undefined = data.session
    ? { access_token: data.session.access_token, refresh_token: data.session.refresh_token }
    : undefined;
  const [business, supplier] = await Promise.all([
    listOrEmpty(getProfilesForUserClient(userId, session)),
    listOrEmpty(getSupplierProfilesForUserClient(userId, session)),
  ]);
  const destination = profileDestination(business, supplier);
  if (destination === null) return COMPLETE_PROFILE_ROUTE;
  if (destination.activate?.kind === "supplier") await setActiveSupplierProfileClient(destination.activate.id);
  if (destination.activate?.kind === "business") await setActiveProfileClient(destination.activate.id);
  return destination.route;
}
