// The total of entries waiting in the three offline queues, as shown to the user.
import { getOfflineMutationQueueChangedEvent } from "./mutation-queue";
import {
  getOfflinePOSSaleQueue,
  getOfflinePOSSaleQueueChangedEvent,
  getOfflineSupplierPOSSaleQueue,
  getOfflineSupplierPOSSaleQueueChangedEvent,
} from "./pos-queues";
import { countOwnQueuedMutations } from "./queue-owner";

/**
 * The changes waiting for the signed-in user: their own queued writes (another
 * user's are held for that user and are not this user's pending changes) and the
 * POS sales the hosted application queued on this device.
 */
export async function countPendingOfflineChanges(): Promise<number> {
  const own = await countOwnQueuedMutations();
  return own + getOfflinePOSSaleQueue().length + getOfflineSupplierPOSSaleQueue().length;
}

export function getOfflineQueueChangedEvents(): string[] {
  return [
    getOfflineMutationQueueChangedEvent(),
    getOfflinePOSSaleQueueChangedEvent(),
    getOfflineSupplierPOSSaleQueueChangedEvent(),
  ];
}
