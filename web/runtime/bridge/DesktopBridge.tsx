"use client";

import { useEffect } from "react";
import { toast } from "sonner";
import {
  countPendingOfflineChanges,
  getOfflineMutationSyncStateEvent,
  getOfflinePOSSaleSyncStateEvent,
  getOfflineQueueChangedEvents,
  getOfflineSupplierPOSSaleSyncStateEvent,
  isNetworkUnavailable,
  syncOfflineMutations,
} from "@/runtime/offline";
import { checkForDesktopUpdates } from "@/runtime/updater/controller";
import {
  checkForUpdatesManually,
  copyDiagnostics,
  installUpdate,
  isUpdateShortcut,
  navigateToTarget,
  openCommandPalette,
  relaunchApp,
  reloadView,
  signOut,
} from "./actions";
import {
  DESKTOP_CHECK_UPDATES_EVENT,
  DESKTOP_COPY_DIAGNOSTICS_EVENT,
  DESKTOP_INSTALL_UPDATE_EVENT,
  DESKTOP_LOGOUT_EVENT,
  DESKTOP_NAVIGATE_EVENT,
  DESKTOP_OPEN_COMMAND_PALETTE_EVENT,
  DESKTOP_RELAUNCH_APP_EVENT,
  DESKTOP_RELOAD_VIEW_EVENT,
  DESKTOP_UPDATER_STATUS_EVENT,
  PAGE_EVENTS,
  SHELL_EVENTS,
  type DesktopPageEvent,
} from "./events";
import {
  mutationSyncToast,
  OFFLINE_SYNC_TOAST_ID,
  posSyncToast,
  queuedOfflineToast,
  type SyncToast,
} from "./offline-sync-toasts";
import { registerOfflineServiceWorker, removeServiceWorkersAndCaches } from "./service-worker";

export const TITLEBAR_UNDERLAY_ID = "tallyvine-desktop-titlebar-underlay";
const RUNTIME_CLASS = "tallyvine-desktop-runtime";
const RUNTIME_ATTRIBUTE = "data-desktop-runtime";
const SIDEBAR_COLLAPSED_CLASS = "tallyvine-desktop-sidebar-collapsed";
const SIDEBAR_COLLAPSED_ATTRIBUTE = "data-desktop-sidebar-collapsed";

/** Delay after mounting before the service workers and caches are removed. */
export const STARTUP_CLEANUP_MS = 4000;

// One action per event, whichever path it came by. The detail (page path) or the
// payload (shell path) only matters for navigation, whose target is a string.
const ACTIONS: Record<DesktopPageEvent, (detail: unknown) => void> = {
  [DESKTOP_NAVIGATE_EVENT]: (target) => {
    if (typeof target === "string" && target.trim() !== "") navigateToTarget(target);
  },
  [DESKTOP_RELOAD_VIEW_EVENT]: () => reloadView(),
  [DESKTOP_LOGOUT_EVENT]: () => void signOut(),
  [DESKTOP_OPEN_COMMAND_PALETTE_EVENT]: () => openCommandPalette(),
  [DESKTOP_COPY_DIAGNOSTICS_EVENT]: () => void copyDiagnostics(),
  [DESKTOP_RELAUNCH_APP_EVENT]: () => void relaunchApp(),
  [DESKTOP_CHECK_UPDATES_EVENT]: () => checkForUpdatesManually(),
  [DESKTOP_INSTALL_UPDATE_EVENT]: () => installUpdate(),
};

function showSyncToast(shown: SyncToast | null): void {
  if (shown === null) return;
  toast[shown.kind](shown.title, { id: OFFLINE_SYNC_TOAST_ID, description: shown.description });
}

function detailOf(event: Event): unknown {
  return event instanceof CustomEvent ? event.detail : undefined;
}

/**
 * The page-side half of the desktop integration, mounted once per document. It
 * renders nothing; each mount effect below is undone on unmount.
 */
export default function DesktopBridge() {
  // Document markers and the title-bar underlay.
  useEffect(() => {
    const root = document.documentElement;
    root.classList.add(RUNTIME_CLASS);
    root.setAttribute(RUNTIME_ATTRIBUTE, "true");
    // A remount finds the element of the mount before and reuses it.
    const underlay = document.getElementById(TITLEBAR_UNDERLAY_ID) ?? document.createElement("div");
    underlay.id = TITLEBAR_UNDERLAY_ID;
    underlay.classList.add(TITLEBAR_UNDERLAY_ID);
    underlay.setAttribute("aria-hidden", "true");
    document.body.insertBefore(underlay, document.body.firstChild);
    return () => {
      underlay.remove();
      root.classList.remove(RUNTIME_CLASS, SIDEBAR_COLLAPSED_CLASS);
      root.removeAttribute(RUNTIME_ATTRIBUTE);
      root.removeAttribute(SIDEBAR_COLLAPSED_ATTRIBUTE);
    };
  }, []);

  // The service worker, then its removal with every cache and the silent update
  // check. The timer belongs to this mount: a document left within the delay
  // never runs them.
  useEffect(() => {
    const registered = registerOfflineServiceWorker();
    const timer = window.setTimeout(() => {
      // Waiting for the registration keeps one that is still on its way from
      // surviving the clean-up.
      void registered
        .then(removeServiceWorkersAndCaches)
        .then(() => checkForDesktopUpdates({ silent: true, source: "auto" }))
        .catch(() => undefined);
    }, STARTUP_CLEANUP_MS);
    return () => window.clearTimeout(timer);
  }, []);

  // Offline queues: toasts for their changes and sync states, and the replay of
  // the mutation queue at mount and whenever the connection returns.
  useEffect(() => {
    const replay = () => void syncOfflineMutations().catch(() => undefined);
    // Only the signed-in user's waiting changes count: another user's queued writes
    // are held for that user, so they are neither announced nor replayed here.
    const onQueueChanged = () => {
      void countPendingOfflineChanges()
        .then((total) => {
          if (total <= 0) return;
          if (isNetworkUnavailable()) showSyncToast(queuedOfflineToast(total));
          else replay();
        })
        .catch(() => undefined);
    };
    const onMutationSync = (event: Event) => showSyncToast(mutationSyncToast(detailOf(event)));
    const onBusinessPosSync = (event: Event) => showSyncToast(posSyncToast(detailOf(event), "negocio"));
    const onSupplierPosSync = (event: Event) => showSyncToast(posSyncToast(detailOf(event), "empresa"));
    const listeners: Array<[string, (event: Event) => void]> = [
      ["online", replay],
      ...getOfflineQueueChangedEvents().map((name): [string, () => void] => [name, onQueueChanged]),
      [getOfflineMutationSyncStateEvent(), onMutationSync],
      [getOfflinePOSSaleSyncStateEvent(), onBusinessPosSync],
      [getOfflineSupplierPOSSaleSyncStateEvent(), onSupplierPosSync],
    ];
    for (const [name, listener] of listeners) window.addEventListener(name, listener);
    replay();
    return () => {
      for (const [name, listener] of listeners) window.removeEventListener(name, listener);
    };
  }, []);

  // Page events, the update shortcut and shell events.
  useEffect(() => {
    window.dispatchEvent(
      new CustomEvent(DESKTOP_UPDATER_STATUS_EVENT, {
        detail: { status: "idle", message: "Listo para buscar actualizaciones." },
      }),
    );
    const pageListeners = PAGE_EVENTS.map((name): [string, (event: Event) => void] => [
      name,
      (event) => ACTIONS[name](detailOf(event)),
    ]);
    for (const [name, listener] of pageListeners) window.addEventListener(name, listener);
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isUpdateShortcut(event)) return;
      event.preventDefault();
      checkForUpdatesManually();
    };
    window.addEventListener("keydown", onKeyDown);

    let active = true;
    const stops: Array<() => void> = [];
    void import("@/lib/shell")
      .then(async (shell) => {
        if (!shell.hasShellGlobals()) return;
        await Promise.all(
          SHELL_EVENTS.map(async (name) => {
            try {
              const stop = await shell.listen(name, (event) => ACTIONS[name](event.payload));
              if (active) stops.push(stop);
              else shell.unlisten(stop);
            } catch {
              // The page path still carries this event.
            }
          }),
        );
      })
      .catch(() => undefined);

    return () => {
      active = false;
      for (const [name, listener] of pageListeners) window.removeEventListener(name, listener);
      window.removeEventListener("keydown", onKeyDown);
      for (const stop of stops.splice(0)) {
        try {
          stop();
        } catch {
          // The shell may already have dropped the listener.
        }
      }
    };
  }, []);

  return null;
}
