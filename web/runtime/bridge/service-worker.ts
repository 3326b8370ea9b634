// The offline service worker of the local app origin: registered on every page
// load and removed again, with every cache of the origin, a few seconds later.
// Both are best effort; a failure leaves the page as it is.

export const SERVICE_WORKER_PATH = "/desktop-offline-sw.js";

/** Registers the worker; resolves when the attempt has ended either way. */
export async function registerOfflineServiceWorker(): Promise<void> {
  try {
    if (typeof navigator === "undefined" || !("serviceWorker" in navigator)) return;
    await navigator.serviceWorker.register(SERVICE_WORKER_PATH);
  } catch {
    // Without the worker the page only loses its offline fallback.
  }
}

/** Unregisters every service worker of the origin and deletes every cache. */
export async function removeServiceWorkersAndCaches(): Promise<void> {
  try {
    if (typeof navigator !== "undefined" && "serviceWorker" in navigator) {
      const registrations = await navigator.serviceWorker.getRegistrations();
      await Promise.all(registrations.map((registration) => registration.unregister().catch(() => false)));
    }
  } catch {
    // Best effort.
  }
  try {
    if (typeof caches !== "undefined") {
      const names = await caches.keys();
      await Promise.all(names.map((name) => caches.delete(name).catch(() => false)));
    }
  } catch {
    // Best effort.
  }
}
