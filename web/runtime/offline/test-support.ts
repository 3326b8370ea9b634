// Shared fakes of the offline-layer tests: the connection switch, the network and a
// clean browser storage per case.
import { vi } from "vitest";
import { closeResponseCacheForTests, CACHE_DB_NAME } from "./response-cache";
import { setReplayAccessTokenProvider } from "./replay-auth";

export const DB = "http://127.0.0.1:17621";
export const REST = `${DB}/rest/v1`;

let online = true;

export function setOnline(value: boolean): void {
  online = value;
}

export function installConnectionSwitch(): void {
  online = true;
  vi.spyOn(window.navigator, "onLine", "get").mockImplementation(() => online);
}

export function jsonResponse(body: unknown, init: ResponseInit = {}): Response {
  return new Response(JSON.stringify(body), {
    status: 200,
    ...init,
    headers: { "content-type": "application/json; charset=utf-8", ...(init.headers as Record<string, string>) },
  });
}

/** The network as the page sees it: a fake standing in for the browser's fetch. */
export function installNetwork() {
  const network = vi.fn<(input: RequestInfo | URL, init?: RequestInit) => Promise<Response>>();
  vi.stubGlobal("fetch", network);
  return network;
}

export function networkDown(): Promise<Response> {
  return Promise.reject(new TypeError("Failed to fetch"));
}

function deleteDatabase(name: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error);
    request.onblocked = () => resolve();
  });
}

export async function resetOfflineStorage(): Promise<void> {
  window.localStorage.clear();
  await closeResponseCacheForTests();
  await deleteDatabase(CACHE_DB_NAME);
  setReplayAccessTokenProvider(async () => "token-current");
}

/** The headers a database-service client sends with a write. */
export function clientHeaders(): Record<string, string> {
  return {
    apikey: "test-anon-key",
    Authorization: "Bearer token-at-queue-time",
    "Content-Type": "application/json",
    Prefer: "return=representation",
  };
}
