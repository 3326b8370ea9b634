// Build-time settings read by the updater interface.
import { normaliseOrigin } from "@/views/bridge/hosted-url";

/**
 * The page that offers manual downloads of the desktop application. Empty in
 * this build, which hides every offer to download by hand.
 */
export function manualDownloadUrl(): string {
  return (process.env.NEXT_PUBLIC_DESKTOP_UPDATES_URL ?? "").trim();
}

/** The hosted web origin without a trailing "/"; empty when not configured. */
export function hostedWebOrigin(): string {
  return normaliseOrigin(process.env.NEXT_PUBLIC_DESKTOP_WEB_ORIGIN);
}
