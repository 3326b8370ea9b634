// What the bridge does for each page event. The page path and the shell-event
// path both end here, so an event behaves the same whichever way it came.
import { toast } from "sonner";
import { appVersion, DESKTOP_RUNTIME_WORD, restartApp } from "@/lib/shell";
import { assignDocumentLocation, reloadDocument } from "@/runtime/app-runtime/document-actions";
import { checkForDesktopUpdates, installDesktopUpdate } from "@/runtime/updater/controller";
import { diagnosticsText } from "./diagnostics";
import { navigationUrl } from "./navigation";
import { isDesktopRuntime } from "./runtime";

export const SIGN_OUT_PATH = "/api/auth/signout";

/** Navigates the document to the route of a menu target, unless it is already there. */
export function navigateToTarget(target: unknown): void {
  const url = navigationUrl(target, window.location);
  if (url !== null) assignDocumentLocation(url);
}

export function reloadView(): void {
  reloadDocument();
}

/**
 * Ends the session through the hosted application's endpoint on the page's own
 * origin. The local app origin has no such endpoint, so there it always fails.
 */
export async function signOut(): Promise<void> {
  let ok = false;
  try {
    const response = await fetch(SIGN_OUT_PATH, { method: "POST", credentials: "include" });
    ok = response.ok;
  } catch {
    ok = false;
  }
  if (!ok) {
    toast.error("No se pudo cerrar la sesión.");
    return;
  }
  toast.success("Sesión cerrada");
  assignDocumentLocation("/login");
}

/** The command palette belongs to the hosted application, which listens for Meta+K and Control+K. */
export function openCommandPalette(): void {
  for (const modifier of ["metaKey", "ctrlKey"] as const) {
    document.dispatchEvent(
      new KeyboardEvent("keydown", { key: "k", bubbles: true, cancelable: true, [modifier]: true }),
    );
  }
}

export async function copyDiagnostics(): Promise<void> {
  try {
    let version = "unknown";
    try {
      version = await appVersion();
    } catch {
      // Diagnostics still help without the version.
    }
    const text = diagnosticsText({
      appVersion: version,
      runtime: isDesktopRuntime() ? DESKTOP_RUNTIME_WORD : "web",
      pathname: window.location.pathname,
      search: window.location.search,
      platform: navigator.platform,
      userAgent: navigator.userAgent,
      now: new Date(),
    });
    await navigator.clipboard.writeText(text);
    toast.success("Diagnóstico copiado al portapapeles");
  } catch {
    toast.error("No se pudo copiar el diagnóstico");
  }
}

export async function relaunchApp(): Promise<void> {
  try {
    await restartApp();
  } catch {
    toast.error("No se pudo reiniciar la app");
  }
}

export function checkForUpdatesManually(): void {
  void checkForDesktopUpdates({ silent: false, source: "manual" }).catch(() => undefined);
}

export function installUpdate(): void {
  void installDesktopUpdate().catch(() => undefined);
}

/** Control or Meta, with Shift, and U in either case. */
export function isUpdateShortcut(event: Pick<KeyboardEvent, "key" | "shiftKey" | "ctrlKey" | "metaKey">): boolean {
  return (
    typeof event.key === "string" &&
    event.key.toLowerCase() === "u" &&
    event.shiftKey &&
    (event.ctrlKey || event.metaKey)
  );
}
