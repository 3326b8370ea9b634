// The toasts that tell the user about the offline queues. Every one of them uses
// the same identifier, so each replaces the one before.
import { pluralS } from "@/runtime/app-runtime/plural";

export const OFFLINE_SYNC_TOAST_ID = "desktop-offline-sync-status";

export type SyncToastKind = "info" | "loading" | "success" | "error";

export interface SyncToast {
  kind: SyncToastKind;
  title: string;
  description: string;
}

/** The part of a sync-state record the toasts read; anything else is ignored. */
export interface SyncStateDetail {
  status?: unknown;
  pending?: unknown;
  synced?: unknown;
  error?: unknown;
}

export type PosQueueLabel = "negocio" | "empresa";

const RETRY_HINT = "Revisa la conexión e intenta nuevamente.";

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function stateOf(record: unknown): SyncStateDetail | null {
  return typeof record === "object" && record !== null ? (record as SyncStateDetail) : null;
}

function errorText(detail: SyncStateDetail): string {
  return typeof detail.error === "string" && detail.error !== "" ? detail.error : RETRY_HINT;
}

/** The note shown when writes wait offline; none without any. */
export function queuedOfflineToast(total: number): SyncToast | null {
  if (total <= 0) return null;
  const s = pluralS(total);
  return {
    kind: "info",
    title: `${total} cambio${s} guardado${s} offline`,
    description: "Se subirán automáticamente cuando vuelva la conexión.",
  };
}

/** The toast for a sync-state record of the mutation queue. */
export function mutationSyncToast(record: unknown): SyncToast | null {
  const detail = stateOf(record);
  if (detail === null) return null;
  switch (detail.status) {
    case "syncing": {
      const n = count(detail.pending);
      return {
        kind: "loading",
        title: "Subiendo cambios offline...",
        description: `${n} pendiente${pluralS(n)} por sincronizar.`,
      };
    }
    case "synced": {
      const n = count(detail.synced);
      if (n <= 0) return null;
      const s = pluralS(n);
      return {
        kind: "success",
        title: "Cambios offline sincronizados",
        description: `${n} cambio${s} subido${s} a Supabase.`,
      };
    }
    case "error":
      return { kind: "error", title: "No se pudieron subir todos los cambios offline", description: errorText(detail) };
    default:
      return null;
  }
}

/** The toast for a sync-state record of one of the two POS sale queues. */
export function posSyncToast(record: unknown, label: PosQueueLabel): SyncToast | null {
  const detail = stateOf(record);
  if (detail === null) return null;
  switch (detail.status) {
    case "syncing": {
      const n = count(detail.pending);
      const s = pluralS(n);
      return {
        kind: "loading",
        title: "Sincronizando ventas POS offline...",
        description: `${n} venta${s} de ${label} pendiente${s}.`,
      };
    }
    case "synced": {
      const n = count(detail.synced);
      if (n <= 0) return null;
      const s = pluralS(n);
      return {
        kind: "success",
        title: "Ventas POS offline sincronizadas",
        description: `${n} venta${s} de ${label} subida${s}.`,
      };
    }
    case "error":
      return { kind: "error", title: "Quedaron ventas POS offline pendientes", description: errorText(detail) };
    default:
      return null;
  }
}
