// The rules of the stale-server-action guard: which calls are server actions, which
// failures mean the page's actions no longer exist on the server, and the reload
// memory that keeps the guard from reloading in a loop.

export const RELOAD_MEMORY_KEY = "tallyvine:server-action-version-reload-at";
export const RELOAD_MEMORY_MS = 30_000;
export const STALE_STATUSES: ReadonlySet<number> = new Set([404, 410, 503]);

/** A POST carrying a `next-action` header, in the call options or the request object. */
export function isServerActionCall(input: RequestInfo | URL, init?: RequestInit): boolean {
  const request = input instanceof Request ? input : null;
  const method = (init?.method ?? request?.method ?? "GET").toUpperCase();
  if (method !== "POST") return false;
  try {
    const headers = new Headers(request?.headers);
    new Headers(init?.headers).forEach((value, name) => headers.set(name, value));
    return headers.has("next-action");
  } catch {
    // Malformed headers make the browser's fetch fail on its own.
    return false;
  }
}

function messageAndStack(error: unknown): { message: string; stack: string } {
  if (error instanceof Error) return { message: error.message, stack: error.stack ?? "" };
  if (typeof error === "object" && error !== null) {
    const { message, stack } = error as { message?: unknown; stack?: unknown };
    return { message: typeof message === "string" ? message : "", stack: typeof stack === "string" ? stack : "" };
  }
  return { message: typeof error === "string" ? error : "", stack: "" };
}

export function isStaleActionError(error: unknown): boolean {
  const { message, stack } = messageAndStack(error);
  if (message.includes("Server Action") && message.includes("was not found on the server")) return true;
  if (message.includes("fetchServerAction")) return true;
  if (message === "Load failed" || message === "Failed to fetch") {
    return stack.includes("fetchServerAction") || stack.includes("server-action-reducer");
  }
  return false;
}

/**
 * Reloads unless the guard already reloaded within the last 30 s of this browsing
 * session. Answers whether it reloaded.
 */
export function guardedReload(storage: Storage, now: number, reload: () => void): boolean {
  let last = Number.NaN;
  try {
    const stored = storage.getItem(RELOAD_MEMORY_KEY);
    if (stored !== null && stored.trim() !== "") last = Number(stored);
  } catch {
    // Without session storage every stale action may reload.
  }
  if (Number.isFinite(last) && now - last >= 0 && now - last < RELOAD_MEMORY_MS) return false;
  try {
    storage.setItem(RELOAD_MEMORY_KEY, String(now));
  } catch {
    // The reload still helps even when it cannot be remembered.
  }
  reload();
  return true;
}
