// The offline response cache: one IndexedDB record per request key, overwritten on
// every successful JSON read and never removed.

export const CACHE_DB_NAME = "tallyvine-offline-cache";
const CACHE_DB_VERSION = 1;
const STORE = "responses";

export interface CachedResponseRecord {
  key: string;
  url: string;
  status: number;
  statusText: string;
  headers: [string, string][];
  body: string;
  cachedAt: number;
}

export function cacheKeyOf(method: string, absoluteUrl: string): string {
  return `${method}:${absoluteUrl}`;
}

let database: Promise<IDBDatabase> | null = null;

function openDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === "undefined") {
      reject(new Error("IndexedDB no disponible"));
      return;
    }
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(CACHE_DB_NAME, CACHE_DB_VERSION);
    } catch {
      reject(new Error("No se pudo abrir cache offline"));
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(STORE)) {
        const store = db.createObjectStore(STORE, { keyPath: "key" });
        store.createIndex("cachedAt", "cachedAt");
      }
    };
    request.onsuccess = () => {
      const db = request.result;
      // Another document upgrading the database must not be blocked by this one.
      db.onversionchange = () => {
        db.close();
        database = null;
      };
      resolve(db);
    };
    request.onerror = () => reject(new Error("No se pudo abrir cache offline"));
    request.onblocked = () => reject(new Error("No se pudo abrir cache offline"));
  });
}

/** The database is opened once per document, at its first use. */
function getDatabase(): Promise<IDBDatabase> {
  database ??= openDatabase();
  return database;
}

function run<T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  return getDatabase().then(
    (db) =>
      new Promise<T>((resolve, reject) => {
        try {
          const transaction = db.transaction(STORE, mode);
          const request = work(transaction.objectStore(STORE));
          transaction.oncomplete = () => resolve(request.result);
          transaction.onerror = () => reject(new Error("Operacion de cache fallida"));
          transaction.onabort = () => reject(new Error("Operacion de cache fallida"));
        } catch {
          reject(new Error("Operacion de cache fallida"));
        }
      }),
  );
}

/** The stored record for a key, or null when there is none or the cache is unusable. */
export async function readCachedResponse(key: string): Promise<CachedResponseRecord | null> {
  try {
    const record = await run<CachedResponseRecord | undefined>("readonly", (store) => store.get(key));
    return record ?? null;
  } catch {
    return null;
  }
}

/** Stores a record; a cache that cannot be written is skipped silently. */
export async function writeCachedResponse(record: CachedResponseRecord): Promise<void> {
  try {
    await run("readwrite", (store) => store.put(record));
  } catch {
    // The cache is a convenience: without it the layer behaves like the plain network.
  }
}

// Statuses whose responses may not carry a body; the Response constructor refuses one.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

/** Rebuilds a response from a record, marked as coming from the offline cache. */
export function responseFromRecord(record: CachedResponseRecord): Response {
  const headers = new Headers(record.headers);
  headers.set("x-tallyvine-offline-cache", "hit");
  headers.set("x-tallyvine-offline-cached-at", new Date(record.cachedAt).toISOString());
  return new Response(NULL_BODY_STATUSES.has(record.status) ? null : record.body, {
    status: record.status,
    statusText: record.statusText,
    headers,
  });
}

/** Closes the connection so that tests can delete the database between cases. */
export async function closeResponseCacheForTests(): Promise<void> {
  const pending = database;
  database = null;
  if (!pending) return;
  try {
    (await pending).close();
  } catch {
    // Nothing was open.
  }
}
