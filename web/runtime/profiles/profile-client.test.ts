// The profile client with the real client library against the database-service
// fixture, seeded with one user per situation.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createClient, resetClientForTests } from "@/lib/supabase/client";
import { whenOfflineReplayIdle } from "@/runtime/offline/sync";
import { FIXTURE_ANON_KEY, startDbServiceFixture, type DbServiceFixture } from "@/views/auth/testing/dbservice-fixture";
import {
  ACTIVE_PROFILE_KEY,
  ACTIVE_SUPPLIER_KEY,
  clearActiveProfileContextClient,
  getProfilesForUserClient,
  getSupplierProfilesForUserClient,
  setActiveProfileClient,
  setActiveSupplierProfileClient,
  setProfileErrorSink,
  type ProfileErrorReport,
} from "./index";

const uid = (n: number) => `00000000-0000-4000-8000-0000000000${String(n).padStart(2, "0")}`;
const USERS = {
  ownerWithoutMembership: uid(1),
  linkPending: uid(2),
  childAndParent: uid(3),
  supplierOwner: uid(4),
  both: uid(5),
  permissions: uid(6),
} as const;

const SEED = {
  users: Object.entries(USERS).map(([name, id]) => ({
    id,
    email: `${name.toLowerCase()}@example.test`,
    password: "pw",
    user_metadata: name === "ownerWithoutMembership" ? { name: "Dora Dueña" } : {},
  })),
  tables: {
    businesses: [
      { id: "b-owned", name: "Colmado Propio", owner_id: USERS.ownerWithoutMembership },
      { id: "b-pending", name: "Sucursal Nueva" },
      { id: "b-plain", name: "Colmado Suelto" },
      { id: "b-child", name: "Sucursal Norte" },
      { id: "b-parent", name: "Matriz Central" },
      { id: "b-both", name: "Tienda" },
      { id: "b-perm", name: null },
    ],
    app_users: [
      {
        id: "m-pending",
        auth_uid: USERS.linkPending,
        business_id: "b-pending",
        name: "P",
        role: "cashier",
        is_active: true,
      },
      {
        id: "m-plain",
        auth_uid: USERS.linkPending,
        business_id: "b-plain",
        name: "P",
        role: "cashier",
        is_active: true,
      },
      {
        id: "m-child",
        auth_uid: USERS.childAndParent,
        business_id: "b-child",
        name: "C",
        role: "manager",
        is_active: true,
      },
      {
        id: "m-parent",
        auth_uid: USERS.childAndParent,
        business_id: "b-parent",
        name: "C",
        role: "admin",
        is_active: true,
      },
      { id: "m-both", auth_uid: USERS.both, business_id: "b-both", name: "B", role: "owner", is_active: true },
      { id: "m-perm", auth_uid: USERS.permissions, business_id: "b-perm", name: "E", role: "cashier", is_active: true },
      {
        id: "m-gone",
        auth_uid: USERS.permissions,
        business_id: "b-perm",
        name: "E",
        role: "cashier",
        is_active: false,
      },
    ],
    employee_permissions: [
      { id: "p1", user_id: "m-perm", permissions: { pos: false }, is_active: false },
      { id: "p2", user_id: "m-perm", permissions: { pos: true }, is_active: true },
    ],
    organization_account_links: [
      {
        id: "l1",
        child_entity_type: "business",
        child_entity_id: "b-pending",
        parent_entity_type: "business",
        parent_entity_id: "b-plain",
        setup_status: "in_progress",
        status: "active",
      },
      {
        id: "l2",
        child_entity_type: "business",
        child_entity_id: "b-child",
        parent_entity_type: "business",
        parent_entity_id: "b-parent",
        setup_status: null,
        status: "active",
      },
      {
        id: "l3",
        child_entity_type: "supplier",
        child_entity_id: "s-owned",
        parent_entity_type: "supplier",
        parent_entity_id: "s-gone",
        setup_status: "completed",
        status: "active",
      },
      {
        id: "l4",
        child_entity_type: "business",
        child_entity_id: "b-both",
        parent_entity_type: "business",
        parent_entity_id: "b-parent",
        setup_status: "in_progress",
        status: "active",
        deleted_at: "2026-01-01T00:00:00Z",
      },
    ],
    suppliers: [
      { id: "s-owned", name: "Distribuidora Propia", supplier_group: null, owner_id: USERS.supplierOwner },
      { id: "s-both", name: "Mayorista", owner_id: null },
    ],
    supplier_users: [
      { id: "su-both", auth_uid: USERS.both, supplier_id: "s-both", name: "B", role: "vendedor", is_active: true },
    ],
    supplier_employee_permissions: [{ id: "sp1", user_id: "su-both", permissions: { rutas: true }, is_active: true }],
  },
};

let fixture: DbServiceFixture;
let reports: ProfileErrorReport[];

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

function cookie(name: string): string | undefined {
  return document.cookie
    .split(";")
    .map((c) => c.trim().split("="))
    .find(([key]) => key === name)?.[1];
}

beforeEach(() => {
  vi.stubEnv("NEXT_PUBLIC_SUPABASE_URL", fixture.origin);
  vi.stubEnv("NEXT_PUBLIC_SUPABASE_ANON_KEY", FIXTURE_ANON_KEY);
  clearCookies();
  window.localStorage.clear();
  resetClientForTests();
  reports = [];
  setProfileErrorSink((report) => reports.push(report));
});

afterEach(async () => {
  vi.useRealTimers();
  await whenOfflineReplayIdle();
  resetClientForTests();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

async function signIn(user: keyof typeof USERS) {
  const { data, error } = await createClient().auth.signInWithPassword({
    email: `${user.toLowerCase()}@example.test`,
    password: "pw",
  });
  expect(error).toBeNull();
  return data;
}

describe("listing profiles", () => {
  it.each([
    {
      name: "an owner without a membership is listed once, as a placeholder",
      user: "ownerWithoutMembership" as const,
      business: [
        {
          id: "CREATE_OWNER_b-owned",
          role: "owner",
          name: "Dora Dueña",
          onboarding_completed_at: "1970-01-01T00:00:00.000Z",
          businesses: { name: "Colmado Propio", business_type: null },
        },
      ],
      supplier: [],
    },
    {
      name: "a business whose account link is still being set up is not listed",
      user: "linkPending" as const,
      business: [{ id: "m-plain", linked_parent_name: null }],
      supplier: [],
    },
    {
      name: "a child business shows its parent's name, a link without setup status counts as completed",
      user: "childAndParent" as const,
      business: [
        { id: "m-child", linked_parent_name: "Matriz Central" },
        { id: "m-parent", linked_parent_name: null },
      ],
      supplier: [],
    },
    {
      name: "an owned company without a membership becomes a placeholder; a missing parent reads as the fallback",
      user: "supplierOwner" as const,
      business: [],
      supplier: [
        {
          id: "CREATE_SUPPLIER_OWNER_s-owned",
          role: "owner_empresa",
          name: "Distribuidora Propia",
          linked_parent_name: "Cuenta principal",
        },
      ],
    },
    {
      name: "memberships of both kinds, with the supplier permission set; a deleted link is ignored",
      user: "both" as const,
      business: [{ id: "m-both", role: "owner", linked_parent_name: null }],
      supplier: [
        {
          id: "su-both",
          role: "vendedor",
          permissions: { rutas: true },
          supplier: { name: "Mayorista", supplier_group: null },
        },
      ],
    },
    {
      name: "the first active permission entry wins and a missing business name reads Negocio",
      user: "permissions" as const,
      business: [{ id: "m-perm", permissions: { pos: true }, businesses: { name: "Negocio" } }],
      supplier: [],
    },
  ])("$name", async ({ user, business, supplier }) => {
    const { user: signedIn, session } = await signIn(user);
    const tokens = { access_token: session!.access_token, refresh_token: session!.refresh_token };
    const [businessProfiles, supplierProfiles] = await Promise.all([
      getProfilesForUserClient(signedIn!.id, tokens),
      getSupplierProfilesForUserClient(signedIn!.id, tokens),
    ]);
    expect(businessProfiles).toHaveLength(business.length);
    business.forEach((expected, i) => expect(businessProfiles[i]).toMatchObject(expected));
    expect(supplierProfiles).toHaveLength(supplier.length);
    supplier.forEach((expected, i) => expect(supplierProfiles[i]).toMatchObject(expected));
    expect(reports).toEqual([]);
  });

  it("finds the user of the stored session when no id is given", async () => {
    await signIn("both");
    resetClientForTests();
    expect((await getProfilesForUserClient()).map((p) => p.id)).toEqual(["m-both"]);
  });

  it("raises a lost connection of the supplier memberships under the step's label", async () => {
    const { user } = await signIn("both");
    const network = globalThis.fetch;
    vi.stubGlobal("fetch", (input: RequestInfo | URL, init?: RequestInit) =>
      String(input).includes("/rest/v1/supplier_users")
        ? Promise.reject(new TypeError("Failed to fetch"))
        : network(input, init),
    );
    const listing = getSupplierProfilesForUserClient(user!.id);
    await expect(listing).rejects.toThrow(/^supplier-profiles: .*Failed to fetch/);
    expect(reports).toEqual([]);
  }, 20_000);

  it("reports a refused supplier read with its code and lists nothing for it", async () => {
    const { user } = await signIn("both");
    const network = globalThis.fetch;
    vi.stubGlobal("fetch", (input: RequestInfo | URL, init?: RequestInit) =>
      String(input).includes("/rest/v1/supplier_users")
        ? Promise.resolve(
            new Response(JSON.stringify({ code: "42501", message: "permission denied" }), {
              status: 403,
              headers: { "content-type": "application/json" },
            }),
          )
        : network(input, init),
    );
    expect(await getSupplierProfilesForUserClient(user!.id)).toEqual([]);
    expect(reports).toEqual([
      expect.objectContaining({
        module: "desktop.profile-client.supplier-profiles",
        message: "Client error: profile-client.supplier-profiles",
        details: { code: "42501" },
      }),
    ]);
  });

  it("looks the user up six times, waiting 150 to 1200 ms, and lists nothing without one", async () => {
    vi.useFakeTimers();
    const client = createClient();
    const getUser = vi.spyOn(client.auth, "getUser");
    let settled = false;
    const listing = getProfilesForUserClient().then((profiles) => {
      settled = true;
      return profiles;
    });
    // Settles what the client does between two waits without moving the clock.
    const settle = async () => {
      for (let i = 0; i < 20; i += 1) await vi.advanceTimersByTimeAsync(0);
    };
    for (const [i, wait] of [150, 300, 600, 1200, 1200, 1200].entries()) {
      await settle();
      expect(getUser).toHaveBeenCalledTimes(i + 1);
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(getUser).toHaveBeenCalledTimes(i + 1);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
    }
    await settle();
    expect(getUser).toHaveBeenCalledTimes(6);
    expect(await listing).toEqual([]);
    expect(settled).toBe(true);
  });
});

describe("the active profile", () => {
  it("activating an owner placeholder creates the membership and stores its id", async () => {
    await signIn("ownerWithoutMembership");
    expect(await setActiveProfileClient("CREATE_OWNER_b-owned")).toEqual({ success: true });
    const stored = window.localStorage.getItem(ACTIVE_PROFILE_KEY)!;
    expect(stored).not.toMatch(/^CREATE_OWNER_/);
    expect(cookie(ACTIVE_PROFILE_KEY)).toBe(encodeURIComponent(stored));
    const [created] = (await fixture.requests()).filter((r) => r.method === "POST" && r.path === "/rest/v1/app_users");
    expect(created.rows?.[0]).toMatchObject({
      id: stored,
      role: "owner",
      name: "Dora Dueña",
      business_id: "b-owned",
      is_active: true,
    });
    // Listed again, the owner now has the membership instead of the placeholder.
    expect((await getProfilesForUserClient()).map((p) => p.id)).toEqual([stored]);
  });

  it("refuses a placeholder of a business the user does not own and stores nothing", async () => {
    await signIn("both");
    expect(await setActiveProfileClient("CREATE_OWNER_b-owned")).toEqual({ success: false });
    expect(window.localStorage.getItem(ACTIVE_PROFILE_KEY)).toBeNull();
  });

  it("activating a supplier placeholder names the membership after the e-mail address", async () => {
    await signIn("supplierOwner");
    expect(await setActiveSupplierProfileClient("CREATE_SUPPLIER_OWNER_s-owned")).toEqual({ success: true });
    const [created] = (await fixture.requests()).filter(
      (r) => r.method === "POST" && r.path === "/rest/v1/supplier_users",
    );
    expect(created.rows?.[0]).toMatchObject({ name: "supplierowner", role: "owner_empresa", supplier_id: "s-owned" });
    // A second activation reuses that membership.
    expect(await setActiveSupplierProfileClient("CREATE_SUPPLIER_OWNER_s-owned")).toEqual({ success: true });
    const posts = (await fixture.requests()).filter((r) => r.method === "POST" && r.path === "/rest/v1/supplier_users");
    expect(posts).toHaveLength(1);
    expect(window.localStorage.getItem(ACTIVE_SUPPLIER_KEY)).toBe(created.rows?.[0].id);
  });

  it("fails a supplier placeholder whose membership cannot be read, and inserts no second one", async () => {
    await signIn("supplierOwner");
    expect(await setActiveSupplierProfileClient("CREATE_SUPPLIER_OWNER_s-owned")).toEqual({ success: true });
    const network = globalThis.fetch;
    vi.stubGlobal("fetch", (input: RequestInfo | URL, init?: RequestInit) =>
      String(input).includes("/rest/v1/supplier_users") && (init?.method ?? "GET") === "GET"
        ? Promise.resolve(
            new Response(JSON.stringify({ code: "57014", message: "canceling statement due to statement timeout" }), {
              status: 500,
              headers: { "content-type": "application/json" },
            }),
          )
        : network(input, init),
    );
    window.localStorage.removeItem(ACTIVE_SUPPLIER_KEY);
    expect(await setActiveSupplierProfileClient("CREATE_SUPPLIER_OWNER_s-owned")).toEqual({ success: false });
    const posts = (await fixture.requests()).filter((r) => r.method === "POST" && r.path === "/rest/v1/supplier_users");
    expect(posts).toHaveLength(1);
    expect(window.localStorage.getItem(ACTIVE_SUPPLIER_KEY)).toBeNull();
  });

  it.each([
    {
      name: "a supplier profile replaces a business profile",
      before: ACTIVE_PROFILE_KEY,
      activate: () => setActiveSupplierProfileClient("su-1"),
      after: ACTIVE_SUPPLIER_KEY,
    },
    {
      name: "a business profile replaces a supplier profile",
      before: ACTIVE_SUPPLIER_KEY,
      activate: () => setActiveProfileClient("m-1"),
      after: ACTIVE_PROFILE_KEY,
    },
  ])("$name in local storage and in the cookies", async ({ before, activate, after }) => {
    window.localStorage.setItem(before, "old");
    document.cookie = `${before}=old; Path=/`;
    expect(await activate()).toEqual({ success: true });
    expect(window.localStorage.getItem(before)).toBeNull();
    expect(cookie(before)).toBeUndefined();
    expect(window.localStorage.getItem(after)).not.toBeNull();
    expect(cookie(after)).toBeDefined();
  });

  it("writes and deletes the cookies with the path, lifetime and same-site setting", () => {
    const writes: string[] = [];
    const descriptor = Object.getOwnPropertyDescriptor(Document.prototype, "cookie")!;
    vi.spyOn(document, "cookie", "set").mockImplementation((value: string) => {
      writes.push(value);
      descriptor.set!.call(document, value);
    });
    void setActiveProfileClient("m 1");
    clearActiveProfileContextClient();
    expect(writes).toEqual([
      "active_profile_id=m%201; Path=/; Max-Age=2592000; SameSite=Lax",
      "active_supplier_id=; Path=/; Max-Age=0; SameSite=Lax",
      "active_profile_id=; Path=/; Max-Age=0; SameSite=Lax",
      "active_supplier_id=; Path=/; Max-Age=0; SameSite=Lax",
    ]);
    expect(window.localStorage.getItem(ACTIVE_PROFILE_KEY)).toBeNull();
  });
});
