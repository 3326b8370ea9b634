// The updater status record: sent by the update controller as the detail of a
// page event, read by the settings card, the header indicator and any other
// listener of the page.
import { useEffect, useState } from "react";
import { DESKTOP_UPDATER_STATUS_EVENT } from "@/runtime/bridge/events";

export const UPDATER_STATUSES = [
  "idle",
  "checking",
  "available",
  "downloading",
  "installing",
  "updated",
  "failed",
] as const;
export type UpdaterStatus = (typeof UPDATER_STATUSES)[number];
export type UpdateKind = "deployment" | "binary";

export interface UpdaterStatusRecord {
  status: UpdaterStatus;
  message?: string;
  version?: string;
  updateKind?: UpdateKind;
  progressPercent?: number;
}

/** Sends a status record to every listener of the page. */
export function broadcastUpdaterStatus(record: UpdaterStatusRecord): void {
  window.dispatchEvent(new CustomEvent(DESKTOP_UPDATER_STATUS_EVENT, { detail: record }));
}

/**
 * Reads a status detail. The event name is shared with the hosted application's
 * pages, so a detail of another form is ignored rather than shown.
 */
export function readUpdaterStatus(detail: unknown): UpdaterStatusRecord | null {
  if (typeof detail !== "object" || detail === null) return null;
  const source = detail as Record<string, unknown>;
  const status = source.status;
  if (typeof status !== "string" || !(UPDATER_STATUSES as readonly string[]).includes(status)) return null;
  const record: UpdaterStatusRecord = { status: status as UpdaterStatus };
  if (typeof source.message === "string") record.message = source.message;
  if (typeof source.version === "string") record.version = source.version;
  if (source.updateKind === "deployment" || source.updateKind === "binary") record.updateKind = source.updateKind;
  const percent = source.progressPercent;
  if (typeof percent === "number" && Number.isFinite(percent)) {
    record.progressPercent = Math.min(100, Math.max(0, Math.round(percent)));
  }
  return record;
}

/** The last status broadcast on the page, starting from `initial`. */
export function useUpdaterStatus(initial: UpdaterStatusRecord): UpdaterStatusRecord {
  const [record, setRecord] = useState(initial);
  useEffect(() => {
    const onStatus = (event: Event) => {
      const next = readUpdaterStatus(event instanceof CustomEvent ? event.detail : undefined);
      if (next !== null) setRecord(next);
    };
    window.addEventListener(DESKTOP_UPDATER_STATUS_EVENT, onStatus);
    return () => window.removeEventListener(DESKTOP_UPDATER_STATUS_EVENT, onStatus);
  }, []);
  return record;
}

/** Sends a request to the update controller of the bridge. */
export function requestUpdaterAction(event: string): void {
  window.dispatchEvent(new CustomEvent(event));
}
