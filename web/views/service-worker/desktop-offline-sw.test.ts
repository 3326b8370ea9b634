// @vitest-environment node
import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it, vi } from "vitest";

const ORIGIN = "http://127.0.0.1:17610";
const CACHE = "tallyvine-desktop-shell-v2";
const source = readFileSync(path.join(__dirname, "..", "..", "public", "desktop-offline-sw.js"), "utf8");

interface FakeRequest {
  url: string;
  method: string;
  mode: string;
}

class FakeCache {
  entries = new Map<string, Response>();
  failPut = false;
  constructor(private readonly fetchFn: (r: FakeRequest | string) => Promise<Response>) {}
  private key(r: FakeRequest | string) {
    return new URL(typeof r === "string" ? r : r.url, ORIGIN).href;
  }
  async match(r: FakeRequest | string) {
    return this.entries.get(this.key(r));
  }
  async put(r: FakeRequest | string, response: Response) {
    if (this.failPut) throw new Error("quota exceeded");
    this.entries.set(this.key(r), response);
  }
  async add(r: string) {
    const response = await this.fetchFn(r);
    if (!response.ok) throw new TypeError("bad status");
    await this.put(r, response);
  }
}

// Runs the worker script against fake caches and a scripted network, and hands
// back its listeners.
function startWorker(network: (url: string) => Response | Error) {
  const listeners = new Map<string, (event: unknown) => void>();
  const fetched: string[] = [];
  const fetchFn = async (r: FakeRequest | string) => {
    const url = new URL(typeof r === "string" ? r : r.url, ORIGIN).href;
    fetched.push(url);
    const answer = network(url);
    if (answer instanceof Error) throw answer;
    return answer;
  };
  const stores = new Map<string, FakeCache>();
  const caches = {
    async open(name: string) {
      if (!stores.has(name)) stores.set(name, new FakeCache(fetchFn));
      return stores.get(name)!;
    },
    async keys() {
      return [...stores.keys()];
    },
    async delete(name: string) {
      return stores.delete(name);
    },
  };
  const self = {
    location: new URL(`${ORIGIN}/desktop-offline-sw.js`),
    addEventListener: (type: string, fn: (event: unknown) => void) => listeners.set(type, fn),
  };
  new Function("self", "caches", "fetch", source)(self, caches, fetchFn);

  // Returns the promise given to respondWith, or undefined when the worker left the
  // request to the browser.
  function dispatchFetch(request: Partial<FakeRequest> & { url: string }): Promise<Response> | undefined {
    let response: Promise<Response> | undefined;
    listeners.get("fetch")!({
      request: { method: "GET", mode: "no-cors", ...request },
      respondWith: (p: Promise<Response>) => (response = p),
    });
    return response;
  }
  async function dispatchLifecycle(type: "install" | "activate") {
    let wait: Promise<unknown> | undefined;
    listeners.get(type)!({ waitUntil: (p: Promise<unknown>) => (wait = p) });
    expect(wait).toBeDefined();
    await wait;
  }
  return { dispatchFetch, dispatchLifecycle, stores, caches, fetched };
}

const ok = (body: string) => new Response(body, { status: 200 });
const offline = () => new TypeError("network down");

describe("install and activate", () => {
  it("keeps the start page on install", async () => {
    const w = startWorker((url) => (url === `${ORIGIN}/desktop-start` ? ok("start") : offline()));
    await w.dispatchLifecycle("install");
    const cached = await w.stores.get(CACHE)!.match("/desktop-start");
    expect(await cached!.text()).toBe("start");
  });

  it("completes the install when the start page cannot be fetched", async () => {
    const w = startWorker(() => offline());
    await w.dispatchLifecycle("install");
    expect(await w.stores.get(CACHE)!.match("/desktop-start")).toBeUndefined();
  });

  it("removes every cache of another name on activate", async () => {
    const w = startWorker(() => offline());
    await w.caches.open("tallyvine-desktop-shell-v1");
    await w.caches.open("something-else");
    await w.caches.open(CACHE);
    await w.dispatchLifecycle("activate");
    expect(await w.caches.keys()).toEqual([CACHE]);
  });
});

describe("requests the worker leaves to the browser", () => {
  it.each([
    { name: "photograph outside /_next/static/", request: { url: `${ORIGIN}/landing-img/tienda.jpg` } },
    { name: "JSON file", request: { url: `${ORIGIN}/desktop-version.json?local=1` } },
    { name: "route payload", request: { url: `${ORIGIN}/pos/index.txt` } },
    { name: "cross-origin script", request: { url: "https://cdn.example.test/app.js" } },
    { name: "cross-origin static path", request: { url: `http://127.0.0.1:17620/_next/static/chunks/a.js` } },
    { name: "POST to a static path", request: { url: `${ORIGIN}/_next/static/chunks/a.js`, method: "POST" } },
    { name: "script name only in the query", request: { url: `${ORIGIN}/api/data?file=x.js` } },
  ])("$name", async ({ request }) => {
    const w = startWorker(() => ok("network"));
    expect(w.dispatchFetch(request)).toBeUndefined();
    expect(w.fetched).toEqual([]);
  });
});

describe("navigation requests", () => {
  it("answers from the network when it can", async () => {
    const w = startWorker(() => ok("fresh page"));
    await w.caches.open(CACHE).then((c) => c.put("/desktop-start", ok("start")));
    const response = await w.dispatchFetch({ url: `${ORIGIN}/login/`, mode: "navigate" });
    expect(await response!.text()).toBe("fresh page");
  });

  it("falls back to the cached start page when the network fails", async () => {
    const w = startWorker(() => offline());
    await w.caches.open(CACHE).then((c) => c.put("/desktop-start", ok("start")));
    const response = await w.dispatchFetch({ url: `${ORIGIN}/login/`, mode: "navigate" });
    expect(await response!.text()).toBe("start");
  });

  it("fails when the network fails and nothing is cached", async () => {
    const w = startWorker(() => offline());
    const response = w.dispatchFetch({ url: `${ORIGIN}/login/`, mode: "navigate" });
    expect(response).toBeDefined();
    await expect(response).rejects.toThrow();
  });
});

describe("static files, cache first", () => {
  it.each([
    { name: "chunk under /_next/static/", path: "/_next/static/chunks/main.js" },
    { name: "font under /_next/static/", path: "/_next/static/media/font.woff2" },
    { name: "stylesheet", path: "/_next/static/chunks/0t7pqbv.vsdkb.css" },
    { name: "root script", path: "/desktop-offline-sw.js" },
    { name: "png icon", path: "/icon-192.png" },
    { name: "favicon", path: "/favicon.ico" },
    { name: "svg", path: "/file.svg" },
    { name: "webp", path: "/tallyvine-icon-128.webp" },
  ])("stores a successful answer and serves it next time: $name", async ({ path: p }) => {
    let calls = 0;
    const w = startWorker(() => ok(`copy ${++calls}`));
    const first = await w.dispatchFetch({ url: `${ORIGIN}${p}` });
    expect(await first!.text()).toBe("copy 1");
    await vi.waitFor(async () => expect(await w.stores.get(CACHE)!.match(`${ORIGIN}${p}`)).toBeDefined());
    const second = await w.dispatchFetch({ url: `${ORIGIN}${p}` });
    expect(await second!.text()).toBe("copy 1");
    expect(w.fetched).toEqual([`${ORIGIN}${p}`]);
  });

  it.each([
    { name: "not found", status: 404 },
    { name: "server error", status: 500 },
  ])("returns but does not store an unsuccessful answer ($name)", async ({ status }) => {
    const w = startWorker(() => new Response("no", { status }));
    const response = await w.dispatchFetch({ url: `${ORIGIN}/_next/static/chunks/gone.js` });
    expect(response!.status).toBe(status);
    expect(await w.stores.get(CACHE)!.match(`${ORIGIN}/_next/static/chunks/gone.js`)).toBeUndefined();
  });

  it("still returns the answer when storing it fails", async () => {
    const w = startWorker(() => ok("body"));
    (await w.caches.open(CACHE)).failPut = true;
    const response = await w.dispatchFetch({ url: `${ORIGIN}/icon-512.png` });
    expect(await response!.text()).toBe("body");
  });

  it("fails the request when the network fails on a miss", async () => {
    const w = startWorker(() => offline());
    const response = w.dispatchFetch({ url: `${ORIGIN}/_next/static/chunks/main.js` });
    expect(response).toBeDefined();
    await expect(response).rejects.toThrow("network down");
  });
});
