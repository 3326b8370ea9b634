// One user per sign-in situation, for the database-service fixture.
import { afterAll, afterEach, beforeAll, beforeEach, vi } from "vitest";
import { resetClientForTests } from "@/lib/supabase/client";
import { whenOfflineReplayIdle } from "@/runtime/offline/sync";
import { FIXTURE_ANON_KEY, startDbServiceFixture, type DbServiceFixture } from "./dbservice-fixture";

export const PASSWORD = "clave-de-prueba";
export const TOTP_SECRET = "JBSWY3DPEHPK3PXP";

const SITUATIONS = [
  "supplierManager",
  "supplierCashier",
  "businessAdmin",
  "businessManager",
  "bothKinds",
  "noProfiles",
  "totp",
  "supplierRole",
  "withBusinessData",
  "ownerOnboarded",
  "ownerNotOnboarded",
  "twoProfiles",
  "attacker",
] as const;
export type Situation = (typeof SITUATIONS)[number];

export function userId(situation: Situation): string {
  return `00000000-0000-4000-8000-${String(SITUATIONS.indexOf(situation) + 1).padStart(12, "0")}`;
}

export function emailOf(situation: Situation): string {
  return `${situation.toLowerCase()}@example.test`;
}

const METADATA: Partial<Record<Situation, Record<string, unknown>>> = {
  supplierRole: { role: "supplier", phone: "8095550000", business_name: "Algo" },
  withBusinessData: { phone: "8095550000", business_name: "Colmado Nuevo" },
  noProfiles: { phone: "8095550000", business_name: "" },
};

const member = (id: string, situation: Situation, business: string, role: string) => ({
  id,
  auth_uid: userId(situation),
  business_id: business,
  name: situation,
  role,
  is_active: true,
});
const supplierMember = (id: string, situation: Situation, supplier: string, role: string) => ({
  id,
  auth_uid: userId(situation),
  supplier_id: supplier,
  name: situation,
  role,
  is_active: true,
});

export const SIGN_IN_SEED = {
  users: SITUATIONS.map((situation) => ({
    id: userId(situation),
    email: emailOf(situation),
    password: PASSWORD,
    user_metadata: METADATA[situation] ?? {},
    factors:
      situation === "totp" ? [{ id: "totp-1", factor_type: "totp", status: "verified", secret: TOTP_SECRET }] : [],
  })),
  providers: { google: { email: emailOf("businessAdmin") } },
  tables: {
    businesses: [
      { id: "b-admin", name: "Colmado Admin" },
      { id: "b-manager", name: "Colmado Manager" },
      { id: "b-both", name: "Tienda" },
      { id: "b-totp", name: "Colmado Totp" },
      { id: "b-onboarded", name: "Listo", owner_id: userId("ownerOnboarded"), onboarding_completed: true },
      { id: "b-not-onboarded", name: "Pendiente", owner_id: userId("ownerNotOnboarded"), onboarding_completed: false },
      { id: "b-two-1", name: "Uno" },
      { id: "b-two-2", name: "Dos" },
      { id: "b-attacker", name: "Del Atacante" },
    ],
    app_users: [
      member("m-admin", "businessAdmin", "b-admin", "admin"),
      member("m-manager", "businessManager", "b-manager", "manager"),
      member("m-both", "bothKinds", "b-both", "owner"),
      member("m-totp", "totp", "b-totp", "owner"),
      member("m-two-1", "twoProfiles", "b-two-1", "owner"),
      member("m-two-2", "twoProfiles", "b-two-2", "cashier"),
      member("m-attacker", "attacker", "b-attacker", "owner"),
    ],
    suppliers: [
      { id: "s-manager", name: "Distribuidora" },
      { id: "s-cashier", name: "Mayorista" },
      { id: "s-both", name: "Suplidor" },
    ],
    supplier_users: [
      supplierMember("su-manager", "supplierManager", "s-manager", "gerente_operaciones"),
      supplierMember("su-cashier", "supplierCashier", "s-cashier", "cashier"),
      supplierMember("su-both", "bothKinds", "s-both", "vendedor"),
    ],
  },
};

function clearCookies(): void {
  for (const cookie of document.cookie.split(";")) {
    const name = cookie.split("=")[0].trim();
    if (name) document.cookie = `${name}=; Max-Age=0; Path=/`;
  }
}

/** Starts the fixture for the file and gives every case a fresh page load. */
export function withSignInFixture(): { fixture: () => DbServiceFixture } {
  let fixture: DbServiceFixture | undefined;
  beforeAll(async () => {
    fixture = await startDbServiceFixture(SIGN_IN_SEED);
  }, 30_000);
  afterAll(async () => {
    await fixture?.stop();
  });
  beforeEach(() => {
    vi.stubEnv("NEXT_PUBLIC_SUPABASE_URL", fixture!.origin);
    vi.stubEnv("NEXT_PUBLIC_SUPABASE_ANON_KEY", FIXTURE_ANON_KEY);
    clearCookies();
    window.localStorage.clear();
    resetClientForTests();
  });
  afterEach(async () => {
    vi.useRealTimers();
    await whenOfflineReplayIdle();
    resetClientForTests();
    vi.unstubAllEnvs();
    vi.unstubAllGlobals();
  });
  return { fixture: () => fixture! };
}
