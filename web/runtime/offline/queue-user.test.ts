// Queued writes belong to the user they were made for, and replay only under that user.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  enqueueOfflineMutation,
  getOfflineMutationQueue,
  getOfflineMutationSyncStateEvent,
  type OfflineMutation,
  type OfflineSyncState,
} from "./mutation-queue";
import { countPendingOfflineChanges } from "./pending";
import { setReplayAccessTokenProvider } from "./replay-auth";
import { syncOfflineMutations, whenOfflineReplayIdle } from "./sync";
import { REST, installConnectionSwitch, installNetwork, resetOfflineStorage, setOnline } from "./test-support";
import { userOfAuthorization } from "./token-user";

function token(claims: Record<string, unknown>): string {
  const part = (value: unknown) =>
    btoa(JSON.stringify(value)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  return `${part({ alg: "HS256", typ: "JWT" })}.${part(claims)}.c2lnbmF0dXJl`;
}

const ANA = token({ sub: "user-ana", role: "authenticated", aal: "aal1" });
const BETO = token({ sub: "user-beto", role: "authenticated" });
const ANON_KEY = token({ role: "anon", iss: "supabase" });

let network: ReturnType<typeof installNetwork>;

beforeEach(async () => {
  installConnectionSwitch();
  network = installNetwork();
  await resetOfflineStorage();
  network.mockImplementation(async () => new Response(null, { status: 201 }));
});

afterEach(async () => {
  await whenOfflineReplayIdle();
  vi.unstubAllGlobals();
});

function queueWrite(name: string, bearer?: string): OfflineMutation {
  const headers = new Headers({ apikey: "k", "content-type": "application/json" });
  if (bearer) headers.set("Authorization", `Bearer ${bearer}`);
  return enqueueOfflineMutation({
    url: `${REST}/clients`,
    method: "POST",
    headers,
    body: JSON.stringify({ name }),
    table: "clients",
  });
}

function sentBodies(): string[] {
  return network.mock.calls.map(([, init]) => String(init?.body));
}

describe("the user of a queued write", () => {
  it.each([
    { name: "a signed-in session", header: `Bearer ${ANA}`, user: "user-ana" },
    { name: "the public key", header: `Bearer ${ANON_KEY}`, user: null },
    { name: "a key that is no token", header: "Bearer test-anon-key", user: null },
    { name: "no header", header: null, user: null },
    { name: "a token whose claims do not parse", header: "Bearer a.%%%.c", user: null },
  ])("is read from $name", ({ header, user }) => {
    expect(userOfAuthorization(header)).toBe(user);
  });

  it("is stored with the entry, and the token itself is not", () => {
    const entry = queueWrite("uno", ANA);
    expect(entry.userId).toBe("user-ana");
    expect(JSON.stringify(getOfflineMutationQueue())).not.toContain(ANA);
  });
});

describe("replaying under the current session", () => {
  it.each([
    { name: "the same user sends everything", current: ANA, sent: ["ana-1", "ana-2"], kept: ["beto-1", "anon-1"] },
    { name: "another user sends only their own", current: BETO, sent: ["beto-1"], kept: ["ana-1", "ana-2", "anon-1"] },
    {
      name: "no session sends only what was written without one",
      current: "test-anon-key",
      sent: ["anon-1"],
      kept: ["ana-1", "beto-1", "ana-2"],
    },
  ])("$name and keeps the rest in order", async ({ current, sent, kept }) => {
    queueWrite("ana-1", ANA);
    queueWrite("beto-1", BETO);
    queueWrite("ana-2", ANA);
    queueWrite("anon-1");
    setReplayAccessTokenProvider(async () => current);

    const result = await syncOfflineMutations();

    expect(sentBodies().map((b) => JSON.parse(b).name)).toEqual(sent);
    expect(getOfflineMutationQueue().map((e) => JSON.parse(e.body!).name)).toEqual(kept);
    // Other users' held entries are not this user's pending changes.
    expect(result).toEqual({ synced: sent.length, pending: 0 });
    expect(getOfflineMutationQueue().every((e) => e.attempts === 0)).toBe(true);
  });

  it("signs each sent entry with the current token", async () => {
    queueWrite("ana-1", ANA);
    const fresh = token({ sub: "user-ana", iat: 2 });
    setReplayAccessTokenProvider(async () => fresh);
    await syncOfflineMutations();
    expect(new Headers(network.mock.calls[0][1]?.headers).get("authorization")).toBe(`Bearer ${fresh}`);
  });

  it("holds everything of a user when the session cannot be read", async () => {
    queueWrite("ana-1", ANA);
    setReplayAccessTokenProvider(async () => {
      throw new Error("storage unavailable");
    });
    expect(await syncOfflineMutations()).toEqual({ synced: 0, pending: 0 });
    expect(network).not.toHaveBeenCalled();
  });

  it.each([
    { name: "a signed-in user", current: BETO },
    { name: "nobody signed in", current: "test-anon-key" },
  ])("holds entries queued before users were recorded, for $name", async ({ current }) => {
    const legacy = queueWrite("old", ANA);
    const { userId: _dropped, ...withoutUser } = legacy;
    window.localStorage.setItem("tallyvine:offline-mutation-queue:v1", JSON.stringify([withoutUser]));
    setReplayAccessTokenProvider(async () => current);
    expect(await syncOfflineMutations()).toEqual({ synced: 0, pending: 0 });
    expect(network).not.toHaveBeenCalled();
    expect(getOfflineMutationQueue()).toHaveLength(1);
  });

  it("tells whose session it is from the stored token, without waiting for a fresh one", async () => {
    queueWrite("ana-1", ANA);
    // The fresh token would need the network; the stored one names the user.
    setReplayAccessTokenProvider(
      () => new Promise<string>(() => {}),
      async () => ANA,
    );
    setOnline(false);
    expect(await syncOfflineMutations()).toEqual({ synced: 0, pending: 1 });
    expect(await countPendingOfflineChanges()).toBe(1);
  });
});

describe("what the user is told", () => {
  let states: OfflineSyncState[];
  const onState = (event: Event) => states.push((event as CustomEvent<OfflineSyncState>).detail);

  beforeEach(() => {
    states = [];
    window.addEventListener(getOfflineMutationSyncStateEvent(), onState);
  });

  afterEach(() => {
    window.removeEventListener(getOfflineMutationSyncStateEvent(), onState);
  });

  it("announces no upload and ends idle when every queued write is another user's", async () => {
    queueWrite("ana-1", ANA);
    queueWrite("ana-2", ANA);
    setReplayAccessTokenProvider(async () => BETO);
    await syncOfflineMutations();
    expect(states).toEqual([{ status: "idle", pending: 0 }]);
  });

  it("counts only the signed-in user's writes in every state of a run", async () => {
    queueWrite("ana-1", ANA);
    queueWrite("beto-1", BETO);
    queueWrite("ana-2", ANA);
    setReplayAccessTokenProvider(async () => BETO);
    await syncOfflineMutations();
    expect(states).toEqual([
      { status: "syncing", pending: 1, synced: 0 },
      { status: "syncing", pending: 0, synced: 1 },
      { status: "synced", pending: 0, synced: 1 },
    ]);
  });

  it("counts only the signed-in user's writes offline and in the pending total", async () => {
    queueWrite("ana-1", ANA);
    queueWrite("beto-1", BETO);
    queueWrite("ana-2", ANA);
    window.localStorage.setItem("tallyvine:offline-pos-sales:v1", JSON.stringify([{ id: "venta" }]));
    setReplayAccessTokenProvider(async () => ANA);
    setOnline(false);
    await syncOfflineMutations();
    expect(states).toEqual([{ status: "idle", pending: 2 }]);
    expect(await countPendingOfflineChanges()).toBe(3);
    setReplayAccessTokenProvider(async () => BETO);
    expect(await countPendingOfflineChanges()).toBe(2);
  });

  it("reports an own rejected write with this user's count", async () => {
    queueWrite("ana-1", ANA);
    queueWrite("beto-1", BETO);
    queueWrite("beto-2", BETO);
    network.mockImplementation(async () => new Response("rechazado", { status: 400 }));
    setReplayAccessTokenProvider(async () => BETO);
    expect(await syncOfflineMutations()).toEqual({ synced: 0, pending: 2, error: "rechazado" });
    expect(states.at(-1)).toEqual({ status: "error", pending: 2, synced: 0, error: "rechazado" });
  });
});
