// Where a user lands after signing in, by the profiles found.
import type { BusinessProfile, SupplierProfile } from "@/runtime/profiles";

type Listed = Pick<BusinessProfile | SupplierProfile, "id" | "role">;

const SUPPLIER_OWNER_ROLES = new Set(["owner", "admin", "owner_empresa", "gerente_operaciones"]);
const BUSINESS_OWNER_ROLES = new Set(["owner", "admin"]);

export interface Destination {
  route: string;
  /** The profile to make active before the route changes. */
  activate?: { kind: "business" | "supplier"; id: string };
}

/**
 * The single-profile shortcut: one owner-like profile goes straight to its
 * dashboard (made active first), any other number of profiles to the profile
 * selector. Null when there is no profile at all.
 */
export function profileDestination(business: Listed[], supplier: Listed[]): Destination | null {
  const total = business.length + supplier.length;
  if (total === 1 && supplier.length === 1 && SUPPLIER_OWNER_ROLES.has(supplier[0].role)) {
    return { route: "/supplier/dashboard", activate: { kind: "supplier", id: supplier[0].id } };
  }
  if (total === 1 && business.length === 1 && BUSINESS_OWNER_ROLES.has(business[0].role)) {
    return { route: "/dashboard", activate: { kind: "business", id: business[0].id } };
  }
  if (total > 0) return { route: "/select-profile" };
  return null;
}
