// Replay of the offline mutation queue.
import { isNetworkUnavailable } from "./connectivity";
import {
  emitOfflineSyncState,
  getOfflineMutationQueue,
  writeOfflineMutationQueue,
  type OfflineMutation,
} from "./mutation-queue";
import { currentQueueUser, isOwnEntry } from "./queue-owner";
import { getReplayAccessToken } from "./replay-auth";
import { userOfToken } from "./token-user";

export interface OfflineSyncResult {
  synced: number;
  pending: number;
  error?: string;
}

const FALLBACK_FAILURE = "No se pudo sincronizar cambio offline";

/**
 * Sends an entry signed with the current session, or returns null to hold it: an
 * entry written for another user (or without a session, while someone is signed
 * in now, or before the queue recorded users) would otherwise land in the account
 * that happens to be signed in. The session is read again for every entry, since
 * it may change during a run.
 */
async function sendEntry(entry: OfflineMutation): Promise<Response | null> {
  const token = await getReplayAccessToken();
  if (!isOwnEntry(entry, userOfToken(token))) return null;
  const headers = new Headers(entry.headers);
  if (token) headers.set("authorization", `Bearer ${token}`);
  return fetch(entry.url, { method: entry.method, headers, body: entry.body });
}

async function failureOfResponse(response: Response): Promise<string> {
  try {
    const text = await response.text();
    if (text !== "") return text;
  } catch {
    // An unreadable body is reported by its status.
  }
  return `HTTP ${response.status}`;
}

function failureOfError(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return message || FALLBACK_FAILURE;
}

function removeEntry(id: string): void {
  writeOfflineMutationQueue(getOfflineMutationQueue().filter((entry) => entry.id !== id));
}

function recordFailure(id: string, message: string): void {
  writeOfflineMutationQueue(
    getOfflineMutationQueue().map((entry) =>
      entry.id === id ? { ...entry, attempts: (entry.attempts ?? 0) + 1, lastError: message } : entry,
    ),
  );
}

/** The stored entries of `user` still waiting. */
function ownPending(user: string | null): number {
  return getOfflineMutationQueue().filter((entry) => isOwnEntry(entry, user)).length;
}

/**
 * One run over the current user's entries stored when it starts, stopping at the
 * first failure. Other users' entries stay in place for their own sessions: they
 * are neither sent nor announced, and the counts of the sync states are this
 * user's alone. A run with nothing of this user's to send ends idle.
 */
async function replayOnce(): Promise<OfflineSyncResult> {
  const entries = getOfflineMutationQueue();
  // An empty queue needs no session: the client is not loaded for it.
  const user = entries.length === 0 ? null : await currentQueueUser();
  const own = entries.filter((entry) => isOwnEntry(entry, user));
  if (isNetworkUnavailable() || own.length === 0) {
    const pending = own.length;
    emitOfflineSyncState({ status: "idle", pending });
    return { synced: 0, pending };
  }
  const total = own.length;
  emitOfflineSyncState({ status: "syncing", pending: total, synced: 0 });
  let replayed = 0;
  for (const entry of own) {
    let failure: string;
    try {
      const response = await sendEntry(entry);
      if (response === null) {
        // The session changed during the run: the entry waits for its own user.
        continue;
      }
      if (response.ok) {
        removeEntry(entry.id);
        replayed += 1;
        emitOfflineSyncState({ status: "syncing", pending: Math.max(0, total - replayed), synced: replayed });
        continue;
      }
      failure = await failureOfResponse(response);
    } catch (error) {
      failure = failureOfError(error);
    }
    // A failing entry keeps its place and blocks those behind it, so that writes to
    // the same rows are never applied out of order.
    recordFailure(entry.id, failure);
    const pending = ownPending(user);
    emitOfflineSyncState({ status: "error", pending, synced: replayed, error: failure });
    return { synced: replayed, pending, error: failure };
  }
  // Entries queued during the run are left to the follow-up run; what remains of
  // this run's own entries is only what a change of session held.
  const pending = total - replayed;
  emitOfflineSyncState({ status: "synced", pending, synced: replayed });
  return { synced: replayed, pending };
}

async function guardedReplay(): Promise<OfflineSyncResult> {
  try {
    return await replayOnce();
  } catch (error) {
    // Local storage refused a write; report it like a failed entry so the page
    // learns that the queue did not move.
    const message = failureOfError(error);
    const pending = getOfflineMutationQueue().length;
    emitOfflineSyncState({ status: "error", pending, error: message });
    return { synced: 0, pending, error: message };
  }
}

let active: Promise<OfflineSyncResult> | null = null;
let followUp: Promise<OfflineSyncResult> | null = null;

function startRun(): Promise<OfflineSyncResult> {
  const run = guardedReplay().finally(() => {
    if (active === run) active = null;
  });
  active = run;
  return run;
}

/**
 * Replays the queue. Only one run is active per document: requests that arrive
 * during a run share one follow-up run, which starts when the current run ends and
 * reads the queue afresh, so no entry read by the current run is sent twice and
 * entries queued meanwhile are not left behind.
 *
 * A run that stopped at a failure gets no follow-up. Its own failure changes the
 * queue, and the listeners that replay on every change would otherwise resend the
 * rejected entry in a loop with no pause; the next trigger (the connection
 * returning, a new write, the next page) retries it.
 */
export function syncOfflineMutations(): Promise<OfflineSyncResult> {
  if (followUp) return followUp;
  const current = active;
  if (!current) return startRun();
  const next = current.then((result) => {
    followUp = null;
    return result.error === undefined ? startRun() : result;
  });
  followUp = next;
  return next;
}

/** Resolves once no replay run is active or waiting. */
export async function whenOfflineReplayIdle(): Promise<void> {
  for (;;) {
    const pending = followUp ?? active;
    if (!pending) return;
    await pending;
  }
}
