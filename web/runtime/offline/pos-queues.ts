// Read-only access to the two POS sale queues. The hosted application writes and
// replays them; the desktop runtime only counts their entries and listens to them.
import { readStoredArray } from "./mutation-queue";

export function getOfflinePOSSaleQueue(): unknown[] {
  return readStoredArray<unknown>("tallyvine:offline-pos-sales:v1");
}

export function getOfflineSupplierPOSSaleQueue(): unknown[] {
  return readStoredArray<unknown>("tallyvine:offline-supplier-pos-sales:v1");
}

export function getOfflinePOSSaleQueueChangedEvent(): string {
  return "tallyvine:offline-pos-queue-changed";
}

export function getOfflinePOSSaleSyncStateEvent(): string {
  return "tallyvine:offline-pos-sync-state";
}

export function getOfflineSupplierPOSSaleQueueChangedEvent(): string {
  return "tallyvine:offline-supplier-pos-queue-changed";
}

export function getOfflineSupplierPOSSaleSyncStateEvent(): string {
  return "tallyvine:offline-supplier-pos-sync-state";
}
