// The total of entries waiting in the three offline queues, as shown to the user.
import { getOfflineMutationQueue, getOfflineMutationQueueChangedEvent } from "./mutation-queue";
import {
  getOfflinePOSSaleQueue,
  getOfflinePOSSaleQueueChangedEvent,
  getOfflineSupplierPOSSaleQueue,
  getOfflineSupplierPOSSaleQueueChangedEvent,
} from "./pos-queues";

export function countPendingOfflineChanges(): number {
  return getOfflineMutationQueue().length + getOfflinePOSSaleQueue().length + getOfflineSupplierPOSSaleQueue().length;
}

export function getOfflineQueueChangedEvents(): string[] {
  return [
    getOfflineMutationQueueChangedEvent(),
    getOfflinePOSSaleQueueChangedEvent(),
    getOfflineSupplierPOSSaleQueueChangedEvent(),
  ];
}
