// The transport of the database-service client: the browser's fetch, plus the
// offline response cache for reads and the offline queue for writes.
import { canQueueOfflineMutations, isFailedSend, isNetworkUnavailable, isOfflineRuntimeEnabled } from "./connectivity";
import { enqueueOfflineMutation, type OfflineMutationMethod } from "./mutation-queue";
import { cacheKeyOf, readCachedResponse, responseFromRecord, writeCachedResponse } from "./response-cache";
import { syncOfflineMutations } from "./sync";
import { CACHED_READ_TABLES, QUEUEABLE_METHODS, QUEUEABLE_WRITE_TABLES, tableOfUrl } from "./tables";

function absoluteUrlOf(input: RequestInfo | URL): string {
  if (input instanceof Request) return input.url;
  const base = typeof location !== "undefined" ? location.href : undefined;
  return new URL(String(input), base).href;
}

async function bodyAsText(body: BodyInit): Promise<string | null> {
  if (typeof body === "string") return body;
  if (body instanceof URLSearchParams) return body.toString();
  if (typeof FormData !== "undefined" && body instanceof FormData) return null;
  if (typeof Blob !== "undefined" && body instanceof Blob) {
    try {
      return await body.text();
    } catch {
      return null;
    }
  }
  if (body instanceof ArrayBuffer || ArrayBuffer.isView(body)) {
    return new TextDecoder("utf-8").decode(body);
  }
  return null;
}

async function queuedBodyOf(request: Request | null, init: RequestInit | undefined): Promise<string | null> {
  if (init?.body !== undefined && init.body !== null) return bodyAsText(init.body);
  if (!request) return null;
  try {
    return await request.text();
  } catch {
    return null;
  }
}

function queuedHeadersOf(request: Request | null, init: RequestInit | undefined): Headers {
  const headers = new Headers(request?.headers);
  new Headers(init?.headers).forEach((value, name) => headers.set(name, value));
  return headers;
}

async function queueRequest(
  url: string,
  method: OfflineMutationMethod,
  table: string,
  request: Request | null,
  init: RequestInit | undefined,
): Promise<Response> {
  const entry = enqueueOfflineMutation({
    url,
    method,
    headers: queuedHeadersOf(request, init),
    body: await queuedBodyOf(request, init),
    table,
  });
  void syncOfflineMutations();
  return new Response(JSON.stringify({ id: entry.id, queued_offline: true }), {
    status: 202,
    statusText: "Queued Offline",
    headers: {
      "content-type": "application/json",
      "x-tallyvine-offline-mutation": "queued",
      "x-tallyvine-offline-table": table,
    },
  });
}

async function cachedResponseFor(key: string): Promise<Response | null> {
  const record = await readCachedResponse(key);
  return record ? responseFromRecord(record) : null;
}

/** Same contract as the browser's fetch. */
export async function offlineAwareFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const request = input instanceof Request ? input : null;
  const url = absoluteUrlOf(input);
  const method = (init?.method ?? request?.method ?? "GET").toUpperCase();
  const table = tableOfUrl(url);
  const queueable =
    table !== null &&
    QUEUEABLE_METHODS.has(method) &&
    QUEUEABLE_WRITE_TABLES.has(table) &&
    isOfflineRuntimeEnabled() &&
    canQueueOfflineMutations();
  const cacheable = table !== null && method === "GET" && CACHED_READ_TABLES.has(table) && isOfflineRuntimeEnabled();

  if (queueable && isNetworkUnavailable()) {
    return queueRequest(url, method as OfflineMutationMethod, table, request, init);
  }

  if (!cacheable) {
    // Sending consumes a request object's body; keep a copy to queue from.
    const spare = queueable && request && !request.bodyUsed ? request.clone() : request;
    try {
      return await fetch(input, init);
    } catch (error) {
      if (queueable && isFailedSend(error)) {
        return queueRequest(url, method as OfflineMutationMethod, table, spare, init);
      }
      throw error;
    }
  }

  const key = cacheKeyOf(method, url);
  if (isNetworkUnavailable()) {
    const cached = await cachedResponseFor(key);
    if (cached) return cached;
  }
  let response: Response;
  try {
    response = await fetch(input, init);
  } catch (error) {
    if (isFailedSend(error)) {
      const cached = await cachedResponseFor(key);
      if (cached) return cached;
    }
    throw error;
  }
  if (response.ok && (response.headers.get("content-type") ?? "").includes("application/json")) {
    try {
      const body = await response.clone().text();
      await writeCachedResponse({
        key,
        url: response.url || url,
        status: response.status,
        statusText: response.statusText,
        headers: [...response.headers],
        body,
        cachedAt: Date.now(),
      });
    } catch {
      // A copy that cannot be read or stored only means no offline answer later.
    }
  }
  return response;
}
