// The offline mutation queue: writes accepted while the network was unavailable,
// kept in local storage in arrival order until a replay sends them.
import { v4 as uuidv4 } from "uuid";
import { userOfAuthorization } from "./token-user";

export const MUTATION_QUEUE_KEY = "tallyvine:offline-mutation-queue:v1";
const QUEUE_CHANGED_EVENT = "tallyvine:offline-mutation-queue-changed";
const SYNC_STATE_EVENT = "tallyvine:offline-mutation-sync-state";

export type OfflineMutationMethod = "POST" | "PATCH" | "PUT" | "DELETE";

export interface OfflineMutation {
  id: string;
  url: string;
  method: OfflineMutationMethod;
  headers: [string, string][];
  body: string | null;
  table: string;
  createdAt: string;
  attempts: number;
  lastError?: string;
  /**
   * The signed-in user the write was made for, null when it was made without a
   * session. A replay sends an entry only under the same user; entries queued
   * before this was recorded have no value and are sent as before.
   */
  userId?: string | null;
}

export type OfflineSyncStatus = "idle" | "syncing" | "synced" | "error";

export interface OfflineSyncState {
  status: OfflineSyncStatus;
  pending: number;
  synced?: number;
  error?: string;
}

export function getOfflineMutationQueueChangedEvent(): string {
  return QUEUE_CHANGED_EVENT;
}

export function getOfflineMutationSyncStateEvent(): string {
  return SYNC_STATE_EVENT;
}

/** Reads a JSON array from local storage; anything else reads as an empty list. */
export function readStoredArray<T>(key: string): T[] {
  try {
    const raw = window.localStorage.getItem(key);
    if (raw === null) return [];
    const value: unknown = JSON.parse(raw);
    return Array.isArray(value) ? (value as T[]) : [];
  } catch {
    return [];
  }
}

export function getOfflineMutationQueue(): OfflineMutation[] {
  return readStoredArray<OfflineMutation>(MUTATION_QUEUE_KEY);
}

function notifyQueueChanged(): void {
  window.dispatchEvent(new CustomEvent(QUEUE_CHANGED_EVENT));
}

/** Writes the queue (a full storage raises) and tells listeners it changed. */
export function writeOfflineMutationQueue(queue: OfflineMutation[]): void {
  window.localStorage.setItem(MUTATION_QUEUE_KEY, JSON.stringify(queue));
  notifyQueueChanged();
}

export function emitOfflineSyncState(state: OfflineSyncState): void {
  window.dispatchEvent(new CustomEvent<OfflineSyncState>(SYNC_STATE_EVENT, { detail: state }));
}

// The access token is never written to storage: a bearer credential in local
// storage is readable by any script of the origin and outlives the session, and a
// replay with an expired token would be refused forever and block the queue. The
// replay adds the current session's token instead.
const HEADERS_NEVER_STORED = new Set(["authorization"]);

export interface OfflineMutationInput {
  url: string;
  method: OfflineMutationMethod;
  headers: Headers;
  body: string | null;
  table: string;
}

/** Appends a write to the stored queue and returns the new entry. */
export function enqueueOfflineMutation(input: OfflineMutationInput): OfflineMutation {
  const headers: [string, string][] = [];
  input.headers.forEach((value, name) => {
    const lower = name.toLowerCase();
    if (!HEADERS_NEVER_STORED.has(lower)) headers.push([lower, value]);
  });
  const entry: OfflineMutation = {
    id: uuidv4(),
    url: input.url,
    method: input.method,
    headers,
    body: input.body,
    table: input.table,
    createdAt: new Date().toISOString(),
    attempts: 0,
    userId: userOfAuthorization(input.headers.get("authorization")),
  };
  writeOfflineMutationQueue([...getOfflineMutationQueue(), entry]);
  return entry;
}
