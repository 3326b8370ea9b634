// The offline data layer: the database-service transport, its response cache, the
// mutation queue and its replay, and read-only access to the POS sale queues.
export {
  canQueueOfflineMutations,
  isNetworkError,
  isNetworkUnavailable,
  isOfflineRuntimeEnabled,
} from "./connectivity";
export { offlineAwareFetch } from "./fetch";
export {
  enqueueOfflineMutation,
  getOfflineMutationQueue,
  getOfflineMutationQueueChangedEvent,
  getOfflineMutationSyncStateEvent,
  type OfflineMutation,
  type OfflineSyncState,
  type OfflineSyncStatus,
} from "./mutation-queue";
export { countPendingOfflineChanges, getOfflineQueueChangedEvents } from "./pending";
export {
  getOfflinePOSSaleQueue,
  getOfflinePOSSaleQueueChangedEvent,
  getOfflinePOSSaleSyncStateEvent,
  getOfflineSupplierPOSSaleQueue,
  getOfflineSupplierPOSSaleQueueChangedEvent,
  getOfflineSupplierPOSSaleSyncStateEvent,
} from "./pos-queues";
export { setReplayAccessTokenProvider } from "./replay-auth";
export { syncOfflineMutations, type OfflineSyncResult } from "./sync";
