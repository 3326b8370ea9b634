// Connectivity checks shared by the offline data layer, the banner and the toasts.

/** True exactly when the browser reports that it has no connection. */
export function isNetworkUnavailable(): boolean {
  return typeof navigator !== "undefined" && navigator.onLine === false;
}

/** The desktop build always keeps the offline cache and queue switched on. */
export function isOfflineRuntimeEnabled(): boolean {
  return true;
}

/** The desktop build always accepts writes into the offline queue. */
export function canQueueOfflineMutations(): boolean {
  return true;
}

// Engines word their network failures differently (Chromium, WebKit, Gecko, Node and
// the socket layer underneath), so the check is a list of fragments.
const NETWORK_ERROR_FRAGMENTS = [
  "failed to fetch",
  "fetch failed",
  "networkerror",
  "load failed",
  "network request failed",
  "connection refused",
  "econnrefused",
  "enotfound",
  "etimedout",
  "socket hang up",
] as const;

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && "message" in error) {
    return String((error as { message: unknown }).message);
  }
  return String(error);
}

/** Whether an error thrown by a request means the network could not be reached. */
export function isNetworkError(error: unknown): boolean {
  if (error === null || error === undefined) return false;
  const message = messageOf(error).toLowerCase();
  return NETWORK_ERROR_FRAGMENTS.some((fragment) => message.includes(fragment));
}

function isAbortError(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

/**
 * Whether a rejected fetch failed at the network rather than being cancelled.
 * A fetch rejects with a TypeError for every network failure whatever the wording;
 * an aborted request is the caller's own decision and must never be queued or
 * answered from the cache.
 */
export function isFailedSend(error: unknown): boolean {
  if (isAbortError(error)) return false;
  return error instanceof TypeError || isNetworkError(error);
}
