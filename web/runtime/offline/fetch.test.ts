import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { offlineAwareFetch } from "./fetch";
import { getOfflineMutationQueue } from "./mutation-queue";
import { whenOfflineReplayIdle } from "./sync";
import {
  REST,
  clientHeaders,
  installConnectionSwitch,
  installNetwork,
  jsonResponse,
  networkDown,
  resetOfflineStorage,
  setOnline,
} from "./test-support";

let network: ReturnType<typeof installNetwork>;

beforeEach(async () => {
  installConnectionSwitch();
  network = installNetwork();
  await resetOfflineStorage();
});

afterEach(async () => {
  await whenOfflineReplayIdle();
  vi.unstubAllGlobals();
});

const productsUrl = `${REST}/products?select=*&business_id=eq.7`;

/** Fetches once while online so that a copy is in the cache. */
async function primeCache(url: string, body: unknown, init: ResponseInit = {}) {
  network.mockImplementationOnce(async () => jsonResponse(body, { statusText: "OK", ...init }));
  const response = await offlineAwareFetch(url, { headers: clientHeaders() });
  await response.text();
}

interface Case {
  name: string;
  online: boolean;
  prime?: { url: string; body: unknown; init?: ResponseInit };
  url: string;
  init?: RequestInit;
  network: () => Promise<Response>;
  expectSent: boolean;
  expectStatus?: number;
  expectStatusText?: string;
  expectBody?: unknown;
  expectHeaders?: Record<string, string>;
  expectRejects?: string;
  expectQueued: number;
}

const cases: Case[] = [
  {
    name: "offline read of a cached table answers from the cache",
    online: false,
    prime: { url: productsUrl, body: [{ id: 1, name: "Café" }], init: { headers: { "content-range": "0-0/1" } } },
    url: productsUrl,
    network: networkDown,
    expectSent: false,
    expectStatus: 200,
    expectStatusText: "OK",
    expectBody: [{ id: 1, name: "Café" }],
    expectHeaders: {
      "content-type": "application/json; charset=utf-8",
      "content-range": "0-0/1",
      "x-tallyvine-offline-cache": "hit",
    },
    expectQueued: 0,
  },
  {
    name: "offline read without a cached copy fails as the network fails",
    online: false,
    prime: { url: `${REST}/products?select=*&business_id=eq.8`, body: [] },
    url: productsUrl,
    network: networkDown,
    expectSent: true,
    expectRejects: "Failed to fetch",
    expectQueued: 0,
  },
  {
    name: "offline write to a queueable table is queued",
    online: false,
    url: `${REST}/clients`,
    init: { method: "post", headers: clientHeaders(), body: JSON.stringify({ name: "Ana" }) },
    network: networkDown,
    expectSent: false,
    expectStatus: 202,
    expectStatusText: "Queued Offline",
    expectHeaders: {
      "content-type": "application/json",
      "x-tallyvine-offline-mutation": "queued",
      "x-tallyvine-offline-table": "clients",
    },
    expectQueued: 1,
  },
  {
    name: "offline write to a table outside the queueable set fails as the network fails",
    online: false,
    url: `${REST}/sales?id=eq.3`,
    init: { method: "PATCH", headers: clientHeaders(), body: "{}" },
    network: networkDown,
    expectSent: true,
    expectRejects: "Failed to fetch",
    expectQueued: 0,
  },
  {
    name: "online write answered with a conflict passes through",
    online: true,
    url: `${REST}/clients`,
    init: { method: "POST", headers: clientHeaders(), body: "{}" },
    network: async () => jsonResponse({ code: "23505" }, { status: 409, statusText: "Conflict" }),
    expectSent: true,
    expectStatus: 409,
    expectBody: { code: "23505" },
    expectQueued: 0,
  },
  {
    name: "online write that cannot reach the network is queued",
    online: true,
    url: `${REST}/suppliers`,
    init: { method: "PUT", headers: clientHeaders(), body: "{}" },
    network: networkDown,
    expectSent: true,
    expectStatus: 202,
    expectQueued: 1,
  },
  {
    name: "an aborted write is the caller's decision and is not queued",
    online: true,
    url: `${REST}/clients`,
    init: { method: "POST", headers: clientHeaders(), body: "{}" },
    network: () => Promise.reject(new DOMException("The operation was aborted.", "AbortError")),
    expectSent: true,
    expectRejects: "aborted",
    expectQueued: 0,
  },
  {
    name: "a remote procedure call goes to the network unchanged, even offline",
    online: false,
    url: `${REST}/rpc/create_sale`,
    init: { method: "POST", headers: clientHeaders(), body: "{}" },
    network: async () => jsonResponse({ ok: true }),
    expectSent: true,
    expectStatus: 200,
    expectBody: { ok: true },
    expectQueued: 0,
  },
  {
    name: "a URL outside the REST path goes to the network unchanged",
    online: false,
    url: "http://127.0.0.1:17621/auth/v1/token?grant_type=refresh_token",
    init: { method: "POST", body: "{}" },
    network: async () => jsonResponse({ access_token: "t" }),
    expectSent: true,
    expectStatus: 200,
    expectQueued: 0,
  },
];

describe("offlineAwareFetch", () => {
  it.each(cases)("$name", async (c) => {
    if (c.prime) await primeCache(c.prime.url, c.prime.body, c.prime.init);
    network.mockClear();
    network.mockImplementation(c.network);
    setOnline(c.online);

    const call = offlineAwareFetch(c.url, c.init);
    if (c.expectRejects) {
      await expect(call).rejects.toThrow(c.expectRejects);
    } else {
      const response = await call;
      expect(response.status).toBe(c.expectStatus);
      if (c.expectStatusText !== undefined) expect(response.statusText).toBe(c.expectStatusText);
      for (const [name, value] of Object.entries(c.expectHeaders ?? {})) expect(response.headers.get(name)).toBe(value);
      if (c.expectBody !== undefined) expect(await response.json()).toEqual(c.expectBody);
    }

    if (c.expectSent) {
      expect(network).toHaveBeenCalled();
      expect(network.mock.calls[0]).toEqual([c.url, c.init]);
    } else {
      expect(network).not.toHaveBeenCalled();
    }
    expect(getOfflineMutationQueue()).toHaveLength(c.expectQueued);
  });

  it("marks a cached answer with the time it was stored", async () => {
    vi.spyOn(Date, "now").mockReturnValue(Date.parse("2026-03-01T10:00:00.000Z"));
    await primeCache(productsUrl, []);
    setOnline(false);
    const response = await offlineAwareFetch(productsUrl);
    expect(response.headers.get("x-tallyvine-offline-cached-at")).toBe("2026-03-01T10:00:00.000Z");
  });

  it("stores an offline write with attempts 0, its body and headers, and never the access token", async () => {
    setOnline(false);
    const response = await offlineAwareFetch(`${REST}/clients?select=*`, {
      method: "POST",
      headers: clientHeaders(),
      body: JSON.stringify({ name: "Ana" }),
    });
    const queue = getOfflineMutationQueue();
    expect(queue).toHaveLength(1);
    const [entry] = queue;
    expect(await response.json()).toEqual({ id: entry.id, queued_offline: true });
    expect(entry).toMatchObject({
      url: `${REST}/clients?select=*`,
      method: "POST",
      body: JSON.stringify({ name: "Ana" }),
      table: "clients",
      attempts: 0,
    });
    expect(entry.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(Number.isNaN(Date.parse(entry.createdAt))).toBe(false);
    expect(Object.fromEntries(entry.headers)).toEqual({
      apikey: "test-anon-key",
      "content-type": "application/json",
      prefer: "return=representation",
    });
    expect(window.localStorage.getItem("tallyvine:offline-mutation-queue:v1")).not.toContain("token-at-queue-time");
  });

  it.each([
    { name: "a text body", body: "plain", stored: "plain" },
    { name: "a URL-encoded form", body: new URLSearchParams({ a: "1", b: "dos" }), stored: "a=1&b=dos" },
    { name: "a multipart form", body: new FormData(), stored: null },
    { name: "a byte buffer", body: new TextEncoder().encode('{"ñ":1}'), stored: '{"ñ":1}' },
    { name: "a file-like object", body: new Blob(["blob text"]), stored: "blob text" },
    { name: "no body", body: undefined, stored: null },
  ])("queues $name as the stored body", async ({ body, stored }) => {
    setOnline(false);
    await offlineAwareFetch(`${REST}/clients?id=eq.1`, { method: "DELETE", body });
    expect(getOfflineMutationQueue()[0].body).toBe(stored);
  });

  it("queues a request object with its own headers and body, overlaid by the options' headers", async () => {
    const request = new Request(`${REST}/products`, {
      method: "POST",
      headers: { apikey: "k", "x-one": "request" },
      body: '{"sku":"A1"}',
    });
    network.mockImplementation(networkDown);
    const response = await offlineAwareFetch(request, { headers: { "x-one": "options" } });
    expect(response.status).toBe(202);
    const [entry] = getOfflineMutationQueue();
    expect(entry.body).toBe('{"sku":"A1"}');
    expect(Object.fromEntries(entry.headers)).toMatchObject({ apikey: "k", "x-one": "options" });
  });

  it.each([
    {
      name: "a response that is not JSON",
      response: () => new Response("<html>", { headers: { "content-type": "text/html" } }),
    },
    { name: "an error status", response: () => jsonResponse({ message: "boom" }, { status: 500 }) },
  ])("does not cache $name", async ({ response }) => {
    network.mockImplementationOnce(async () => response());
    await (await offlineAwareFetch(productsUrl)).text();
    setOnline(false);
    network.mockImplementation(networkDown);
    await expect(offlineAwareFetch(productsUrl)).rejects.toThrow("Failed to fetch");
  });

  it("answers from the cache when an online read cannot reach the network", async () => {
    await primeCache(productsUrl, [{ id: 2 }]);
    network.mockImplementation(networkDown);
    const response = await offlineAwareFetch(productsUrl);
    expect(response.headers.get("x-tallyvine-offline-cache")).toBe("hit");
    expect(await response.json()).toEqual([{ id: 2 }]);
  });

  it("keys the cache by the full URL, query included", async () => {
    await primeCache(`${REST}/products?select=*&page=1`, [{ id: 1 }]);
    await primeCache(`${REST}/products?select=*&page=2`, [{ id: 2 }]);
    setOnline(false);
    expect(await (await offlineAwareFetch(`${REST}/products?select=*&page=1`)).json()).toEqual([{ id: 1 }]);
    expect(await (await offlineAwareFetch(`${REST}/products?select=*&page=2`)).json()).toEqual([{ id: 2 }]);
  });
});
