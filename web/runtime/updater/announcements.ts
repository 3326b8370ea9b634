// Which updates an automatic check has already announced in this browsing
// session, so that each start of a page does not toast the same update again.
import type { UpdateKind } from "./status";

export const ANNOUNCED_KEY_PREFIX = "tallyvine:desktop-update-notified:";

export function announcementKey(kind: UpdateKind, version: string | undefined): string {
  const named = version !== undefined && version.trim() !== "" ? version : "unknown";
  return `${ANNOUNCED_KEY_PREFIX}${kind}:${named}`;
}

export function wasAnnounced(kind: UpdateKind, version: string | undefined): boolean {
  try {
    return window.sessionStorage.getItem(announcementKey(kind, version)) === "1";
  } catch {
    // Without session storage every automatic check may announce again.
    return false;
  }
}

export function rememberAnnounced(kind: UpdateKind, version: string | undefined): void {
  try {
    window.sessionStorage.setItem(announcementKey(kind, version), "1");
  } catch {
    // Best effort, as above.
  }
}
