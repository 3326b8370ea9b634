// Queued writes belong to the user they were made for, and replay only under that user.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { enqueueOfflineMutation, getOfflineMutationQueue, type OfflineMutation } from "./mutation-queue";
import { setReplayAccessTokenProvider } from "./replay-auth";
import { syncOfflineMutations, whenOfflineReplayIdle } from "./sync";
import { REST, installConnectionSwitch, installNetwork, resetOfflineStorage } from "./test-support";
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
    expect(result).toEqual({ synced: sent.length, pending: kept.length });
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
    expect(await syncOfflineMutations()).toEqual({ synced: 0, pending: 1 });
    expect(network).not.toHaveBeenCalled();
  });

  it("sends entries queued before users were recorded, as before", async () => {
    const legacy = queueWrite("old", ANA);
    const { userId: _dropped, ...withoutUser } = legacy;
    window.localStorage.setItem("tallyvine:offline-mutation-queue:v1", JSON.stringify([withoutUser]));
    setReplayAccessTokenProvider(async () => BETO);
    expect(await syncOfflineMutations()).toEqual({ synced: 1, pending: 0 });
  });
});
