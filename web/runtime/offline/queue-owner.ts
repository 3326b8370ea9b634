// Whose queued writes are whose. A write is queued for the user signed in when it
// was made (null: made without a session) and belongs to that user alone: only a
// session of the same user sends it, and only that user is told about it.
import { getOfflineMutationQueue, type OfflineMutation } from "./mutation-queue";
import { getStoredAccessToken } from "./replay-auth";
import { userOfToken } from "./token-user";

/**
 * Whether the entry belongs to `user` (null: nobody signed in). An entry without
 * a recorded user was queued before the queue recorded users; whom it was made
 * for cannot be told, so it belongs to no session and is held like another
 * user's entry rather than sent into whichever account is signed in now.
 */
export function isOwnEntry(entry: OfflineMutation, user: string | null): boolean {
  return entry.userId !== undefined && entry.userId === user;
}

/**
 * The user of the stored session, null when nobody is signed in or the session
 * cannot be read. Read without the network, so that counting and holding entries
 * works offline too.
 */
export async function currentQueueUser(): Promise<string | null> {
  return userOfToken(await getStoredAccessToken());
}

/**
 * The number of queued writes of the current user. An empty queue is answered
 * without reading the session, so a page with nothing queued never loads the
 * database-service client for it.
 */
export async function countOwnQueuedMutations(): Promise<number> {
  const queue = getOfflineMutationQueue();
  if (queue.length === 0) return 0;
  const user = await currentQueueUser();
  return queue.filter((entry) => isOwnEntry(entry, user)).length;
}
