// The second-factor check shared by the sign-in and callback pages.
import type { SupabaseClient } from "@supabase/supabase-js";

/**
 * True when the user has a verified TOTP factor but the session is still at the
 * first assurance level. A failure to find out is raised: a second factor must not
 * be skipped because the service could not be asked.
 */
export async function secondFactorMissing(client: SupabaseClient): Promise<boolean> {
  const factors = await client.auth.mfa.listFactors();
  if (factors.error) throw factors.error;
  const verifiedTotp = (factors.data?.all ?? []).some((f) => f.factor_type === "totp" && f.status === "verified");
  if (!verifiedTotp) return false;
  const level = await client.auth.mfa.getAuthenticatorAssuranceLevel();
  if (level.error) throw level.error;
  return String(level.data?.currentLevel ?? "").toLowerCase() !== "aal2";
}
