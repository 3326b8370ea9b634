// The profile context client: the business and supplier profiles of the signed-in
// user, and which one is active on this origin.
import type { SupabaseClient, User } from "@supabase/supabase-js";
import { createClient } from "@/lib/supabase/client";
import { storeActiveBusinessProfile, storeActiveSupplierProfile } from "./active-profile";
import { reportProfileError, type ProfileStep } from "./report";

export { clearActiveProfileContextClient } from "./active-profile";

export const OWNER_PLACEHOLDER_PREFIX = "CREATE_OWNER_";
export const SUPPLIER_OWNER_PLACEHOLDER_PREFIX = "CREATE_SUPPLIER_OWNER_";
const EMPTY_MESSAGE = "No se pudieron cargar los perfiles.";
const PARENT_NAME_FALLBACK = "Cuenta principal";

export interface BusinessProfile {
  id: string;
  business_id: string;
  name: string;
  role: string;
  position_name: string | null;
  onboarding_completed_at: string | null;
  permissions: unknown | null;
  businesses: { name: string; logo_url?: string; business_type: string | null };
  linked_parent_name: string | null;
}

export interface SupplierProfile {
  id: string;
  supplier_id: string;
  name: string;
  role: string;
  permissions?: unknown;
  supplier: { name: string; logo_url?: string; supplier_group: string | null } | null;
  linked_parent_name: string | null;
}

export interface ProfileSession {
  access_token: string;
  refresh_token: string;
}

export interface ActivationResult {
  success: boolean;
}

type Row = Record<string, unknown>;
interface Answer {
  data: unknown;
  error: { message?: string; code?: unknown } | null;
}

const TRANSIENT_FRAGMENTS = [
  "load failed",
  "failed to fetch",
  "networkerror",
  "network request failed",
  "cancelled",
  "canceled",
];

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return typeof error === "string" ? error : "";
}

/** A failure of the connection rather than a refusal: the caller may try again. */
export function isTransientProfileError(error: unknown): boolean {
  const message = messageOf(error).toLowerCase();
  return TRANSIENT_FRAGMENTS.some((fragment) => message.includes(fragment));
}

function stepError(label: string, error: unknown): Error {
  return new Error(`${label}: ${messageOf(error) || EMPTY_MESSAGE}`);
}

// Timers of the user lookup; tests drive them with fake timers.
const USER_LOOKUP_TRIES = 6;
function userLookupDelay(attempt: number): number {
  return Math.min(1200, 150 * 2 ** attempt);
}
function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function resolveUserId(
  client: SupabaseClient,
  userId?: string,
  session?: ProfileSession,
): Promise<string | null> {
  try {
    if (session) {
      await client.auth.setSession(session);
    } else {
      await client.auth.getSession();
    }
  } catch {
    // The lookups below find out whether a session is there.
  }
  if (userId) return userId;
  for (let attempt = 0; attempt < USER_LOOKUP_TRIES; attempt += 1) {
    try {
      const { data } = await client.auth.getUser();
      if (data.user?.id) return data.user.id;
      const { data: stored } = await client.auth.getSession();
      if (stored.session?.user?.id) return stored.session.user.id;
    } catch {
      // Counted as a failed try.
    }
    await sleep(userLookupDelay(attempt));
  }
  return null;
}

/**
 * Runs one listing step. A transient failure, thrown or (where `raiseReturned`)
 * returned, goes to the caller under the step's label; any other thrown failure is
 * reported; any other returned failure is reported only when `reportReturned`.
 * Either way the step then yields null.
 */
async function listingStep(
  label: string,
  step: ProfileStep,
  run: () => PromiseLike<Answer>,
  options: { raiseReturned: boolean; reportReturned?: boolean },
): Promise<unknown[] | null> {
  let answer: Answer;
  try {
    answer = await run();
  } catch (error) {
    if (isTransientProfileError(error)) throw stepError(label, error);
    reportProfileError(step, error);
    return null;
  }
  if (answer.error) {
    if (options.raiseReturned && isTransientProfileError(answer.error)) throw stepError(label, answer.error);
    if (options.reportReturned) {
      const code = answer.error.code;
      reportProfileError(step, answer.error, typeof code === "string" && code !== "" ? { code } : undefined);
    }
    return null;
  }
  return Array.isArray(answer.data) ? answer.data : [];
}

function first<T>(value: T | T[] | null | undefined): T | null {
  if (Array.isArray(value)) return value[0] ?? null;
  return value ?? null;
}

function text(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

function businessOf(joined: unknown): BusinessProfile["businesses"] {
  const business = first(joined as Row | Row[] | null) ?? {};
  const out: BusinessProfile["businesses"] = {
    name: text(business.name) || "Negocio",
    business_type: text(business.business_type),
  };
  const logo = text(business.logo_url);
  if (logo) out.logo_url = logo;
  return out;
}

function permissionsOf(joined: unknown): unknown | null {
  const entries = (Array.isArray(joined) ? joined : joined ? [joined] : []) as Row[];
  const active = entries.find((entry) => entry && entry.is_active !== false);
  return (active ?? entries[0])?.permissions ?? null;
}

interface LinkTarget {
  linked_parent_name: string | null;
}

/**
 * Drops the profiles of children whose account link is still being set up, and
 * names the parent account on the others. Any failure counts as no links.
 */
async function applyAccountLinks<T extends LinkTarget>(
  client: SupabaseClient,
  kind: "business" | "supplier",
  profiles: T[],
  childId: (profile: T) => string,
): Promise<T[]> {
  const unlinked = profiles.map((profile) => ({ ...profile, linked_parent_name: null }));
  const ids = [...new Set(profiles.map(childId).filter(Boolean))];
  if (ids.length === 0) return unlinked;
  try {
    const links = await client
      .from("organization_account_links")
      .select("child_entity_type, child_entity_id, parent_entity_type, parent_entity_id, setup_status")
      .eq("child_entity_type", kind)
      .in("child_entity_id", ids)
      .eq("status", "active")
      .is("deleted_at", null);
    if (links.error) throw links.error;
    const pending = new Set<string>();
    const parentOf = new Map<string, { type: string; id: string }>();
    for (const link of (links.data ?? []) as Row[]) {
      const child = String(link.child_entity_id);
      if ((text(link.setup_status) ?? "completed") !== "completed") {
        pending.add(child);
      } else {
        parentOf.set(child, { type: String(link.parent_entity_type), id: String(link.parent_entity_id) });
      }
    }
    const names = new Map<string, string>();
    for (const [table, type] of [
      ["businesses", "business"],
      ["suppliers", "supplier"],
    ] as const) {
      const parentIds = [...new Set([...parentOf.values()].filter((p) => p.type === type).map((p) => p.id))];
      if (parentIds.length === 0) continue;
      const parents = await client.from(table).select("id, name").in("id", parentIds);
      if (parents.error) throw parents.error;
      for (const parent of (parents.data ?? []) as Row[]) {
        const name = text(parent.name);
        if (name) names.set(`${type}:${String(parent.id)}`, name);
      }
    }
    return profiles
      .filter((profile) => !pending.has(childId(profile)))
      .map((profile) => {
        const parent = parentOf.get(childId(profile));
        return {
          ...profile,
          linked_parent_name: parent ? (names.get(`${parent.type}:${parent.id}`) ?? PARENT_NAME_FALLBACK) : null,
        };
      });
  } catch (error) {
    if (!isTransientProfileError(error)) reportProfileError("profile-client.linked-parents", error);
    return unlinked;
  }
}

/** The business profiles of the user: memberships, then owned businesses without one. */
export async function getProfilesForUserClient(userId?: string, session?: ProfileSession): Promise<BusinessProfile[]> {
  const client = createClient();
  const uid = await resolveUserId(client, userId, session);
  if (!uid) return [];

  const memberships = await listingStep(
    "business-profiles",
    "profile-client.business-profiles",
    () =>
      client
        .from("app_users")
        .select(
          "id, business_id, name, role, position_name, onboarding_completed_at, businesses(name, logo_url, business_type), employee_permissions(permissions, is_active)",
        )
        .eq("auth_uid", uid)
        .eq("is_active", true),
    { raiseReturned: true },
  );
  const profiles: BusinessProfile[] = ((memberships ?? []) as Row[]).map((row) => ({
    id: String(row.id),
    business_id: String(row.business_id),
    name: text(row.name) ?? "",
    role: text(row.role) ?? "",
    position_name: text(row.position_name),
    onboarding_completed_at: text(row.onboarding_completed_at),
    permissions: permissionsOf(row.employee_permissions),
    businesses: businessOf(row.businesses),
    linked_parent_name: null,
  }));

  const owned = await listingStep(
    "business-owner-profiles",
    "profile-client.business-owner-profiles",
    () => client.rpc("get_user_businesses"),
    { raiseReturned: true },
  );
  const listed = new Set(profiles.map((profile) => profile.id));
  for (const row of (owned ?? []) as Row[]) {
    const id = text(row.profile_id) || `${OWNER_PLACEHOLDER_PREFIX}${String(row.business_id)}`;
    if (listed.has(id)) continue;
    listed.add(id);
    const role = text(row.role) ?? "";
    const business: BusinessProfile["businesses"] = { name: text(row.business_name) || "Negocio", business_type: null };
    const logo = text(row.logo_url);
    if (logo) business.logo_url = logo;
    profiles.push({
      id,
      business_id: String(row.business_id),
      name: text(row.user_name) ?? "",
      role,
      position_name: null,
      onboarding_completed_at: role === "owner" ? new Date(0).toISOString() : null,
      permissions: null,
      businesses: business,
      linked_parent_name: null,
    });
  }

  return applyAccountLinks(client, "business", profiles, (profile) => profile.business_id);
}

/** The supplier profiles of the user: memberships, then owned companies without one. */
export async function getSupplierProfilesForUserClient(
  userId?: string,
  session?: ProfileSession,
): Promise<SupplierProfile[]> {
  const client = createClient();
  const uid = await resolveUserId(client, userId, session);
  if (!uid) return [];

  const memberships = await listingStep(
    "supplier-profiles",
    "profile-client.supplier-profiles",
    () =>
      client
        .from("supplier_users")
        .select("id, name, role, supplier_id, suppliers ( name, logo_url, supplier_group )")
        .eq("auth_uid", uid)
        .eq("is_active", true),
    { raiseReturned: true, reportReturned: true },
  );
  const rows = (memberships ?? []) as Row[];
  const permissions = new Map<string, unknown>();
  if (rows.length > 0) {
    try {
      const { data } = await client
        .from("supplier_employee_permissions")
        .select("user_id, permissions")
        .in(
          "user_id",
          rows.map((row) => String(row.id)),
        )
        .eq("is_active", true);
      for (const entry of (data ?? []) as Row[]) {
        if (!permissions.has(String(entry.user_id))) permissions.set(String(entry.user_id), entry.permissions);
      }
    } catch {
      // Profiles without their permission set are still profiles.
    }
  }
  const profiles: SupplierProfile[] = rows.map((row) => {
    const company = first(row.suppliers as Row | Row[] | null);
    let supplier: SupplierProfile["supplier"] = null;
    if (company) {
      supplier = { name: text(company.name) ?? "", supplier_group: text(company.supplier_group) };
      const logo = text(company.logo_url);
      if (logo) supplier.logo_url = logo;
    }
    const profile: SupplierProfile = {
      id: String(row.id),
      supplier_id: String(row.supplier_id),
      name: text(row.name) ?? "",
      role: text(row.role) ?? "",
      supplier,
      linked_parent_name: null,
    };
    const set = permissions.get(String(row.id));
    if (set !== undefined) profile.permissions = set;
    return profile;
  });

  const owned = await listingStep(
    "owned-suppliers",
    "profile-client.owned-suppliers",
    () => client.from("suppliers").select("id, name, logo_url, supplier_group").eq("owner_id", uid),
    { raiseReturned: false },
  );
  const covered = new Set(profiles.map((profile) => profile.supplier_id));
  for (const company of (owned ?? []) as Row[]) {
    const companyId = String(company.id);
    if (covered.has(companyId)) continue;
    covered.add(companyId);
    const supplier: NonNullable<SupplierProfile["supplier"]> = {
      name: text(company.name) ?? "",
      supplier_group: text(company.supplier_group),
    };
    const logo = text(company.logo_url);
    if (logo) supplier.logo_url = logo;
    profiles.push({
      id: `${SUPPLIER_OWNER_PLACEHOLDER_PREFIX}${companyId}`,
      supplier_id: companyId,
      name: supplier.name,
      role: "owner_empresa",
      supplier,
      linked_parent_name: null,
    });
  }

  return applyAccountLinks(client, "supplier", profiles, (profile) => profile.supplier_id);
}

async function currentUser(client: SupabaseClient): Promise<User | null> {
  const { data } = await client.auth.getUser();
  return data.user ?? null;
}

function metadataName(user: User): string | null {
  const name = (user.user_metadata as Record<string, unknown> | undefined)?.name;
  return typeof name === "string" && name.trim() !== "" ? name : null;
}

/** Makes a business profile active, creating the owner's membership for a placeholder. */
export async function setActiveProfileClient(profileId: string): Promise<ActivationResult> {
  try {
    let id = profileId;
    if (profileId.startsWith(OWNER_PLACEHOLDER_PREFIX)) {
      const businessId = profileId.slice(OWNER_PLACEHOLDER_PREFIX.length);
      const client = createClient();
      const user = await currentUser(client);
      if (!user) return { success: false };
      const owner = await client
        .from("businesses")
        .select("id")
        .eq("id", businessId)
        .eq("owner_id", user.id)
        .maybeSingle();
      if (owner.error || !owner.data) return { success: false };
      const created = await client
        .from("app_users")
        .insert({
          auth_uid: user.id,
          business_id: businessId,
          role: "owner",
          name: metadataName(user) ?? "Dueño",
          email: user.email,
          is_active: true,
        })
        .select("id")
        .single();
      const newId = (created.data as Row | null)?.id;
      if (created.error || newId === undefined || newId === null) return { success: false };
      id = String(newId);
    }
    storeActiveBusinessProfile(id);
    return { success: true };
  } catch {
    return { success: false };
  }
}

/** Makes a supplier profile active, reusing or creating the owner's membership for a placeholder. */
export async function setActiveSupplierProfileClient(profileId: string): Promise<ActivationResult> {
  try {
    let id = profileId;
    if (profileId.startsWith(SUPPLIER_OWNER_PLACEHOLDER_PREFIX)) {
      const supplierId = profileId.slice(SUPPLIER_OWNER_PLACEHOLDER_PREFIX.length);
      const client = createClient();
      const user = await currentUser(client);
      if (!user) return { success: false };
      const existing = await client
        .from("supplier_users")
        .select("id")
        .eq("auth_uid", user.id)
        .eq("supplier_id", supplierId)
        .eq("is_active", true)
        .limit(1)
        .maybeSingle();
      // A read that failed says nothing about the membership: taking it for "none"
      // would insert a second one. The activation fails instead.
      if (existing.error) return { success: false };
      const existingId = (existing.data as Row | null)?.id;
      if (existingId !== undefined && existingId !== null) {
        id = String(existingId);
      } else {
        const name = metadataName(user) ?? (user.email?.split("@")[0] || "Dueño");
        const created = await client
          .from("supplier_users")
          .insert({
            auth_uid: user.id,
            supplier_id: supplierId,
            name,
            email: user.email,
            role: "owner_empresa",
            is_active: true,
          })
          .select("id")
          .single();
        const newId = (created.data as Row | null)?.id;
        if (created.error || newId === undefined || newId === null) return { success: false };
        id = String(newId);
      }
    }
    storeActiveSupplierProfile(id);
    return { success: true };
  } catch {
    return { success: false };
  }
}
