"use client";

import { RefreshCw, WifiOff } from "lucide-react";
import { useEffect, useState } from "react";
import { isNetworkUnavailable } from "@/runtime/offline/connectivity";
import { countPendingOfflineChanges, getOfflineQueueChangedEvents } from "@/runtime/offline/pending";
import { reloadDocument } from "./document-actions";
import { pluralS } from "./plural";

export function pendingNote(pending: number): string {
  if (pending > 0) {
    const s = pluralS(pending);
    return `— ${pending} cambio${s} pendiente${s} por sincronizar`;
  }
  return "— Los datos pueden no estar actualizados";
}

/** A bar across the top of the window while the browser reports no connection. */
export default function OfflineBanner() {
  // The banner is mounted in the page only (never in the exported HTML), so its
  // first render can read the browser's state; the listeners keep it current.
  const [offline, setOffline] = useState(isNetworkUnavailable);
  const [pending, setPending] = useState(0);

  useEffect(() => {
    // The count reads whose session is stored, which takes a moment; a count
    // that arrives after a newer one, or after unmounting, is dropped.
    let latest = 0;
    let mounted = true;
    const recount = () => {
      const asked = ++latest;
      void countPendingOfflineChanges().then(
        (count) => {
          if (mounted && asked === latest) setPending(count);
        },
        () => undefined,
      );
    };
    recount();
    const onOffline = () => {
      setOffline(true);
      recount();
    };
    const onOnline = () => {
      setOffline(false);
      recount();
    };
    window.addEventListener("offline", onOffline);
    window.addEventListener("online", onOnline);
    const queueEvents = getOfflineQueueChangedEvents();
    for (const name of queueEvents) window.addEventListener(name, recount);
    return () => {
      mounted = false;
      window.removeEventListener("offline", onOffline);
      window.removeEventListener("online", onOnline);
      for (const name of queueEvents) window.removeEventListener(name, recount);
    };
  }, []);

  if (!offline) return null;
  return (
    <div
      role="alert"
      className="animate-tallyvine-slide-down fixed inset-x-0 top-0 z-[100] flex items-center justify-between gap-3 border-b border-destructive/30 bg-destructive/15 px-4 py-2 text-sm text-foreground backdrop-blur-md"
    >
      <div className="flex min-w-0 items-center gap-2">
        <WifiOff className="size-4 shrink-0 text-destructive" aria-hidden="true" />
        <span className="font-medium">Sin conexión a internet</span>
        <span className="hidden truncate text-muted-foreground sm:inline">{pendingNote(pending)}</span>
      </div>
      <button
        type="button"
        onClick={() => reloadDocument()}
        className="inline-flex shrink-0 items-center gap-1.5 rounded-md border border-destructive/30 bg-background/60 px-2.5 py-1 text-xs font-medium hover:bg-background"
      >
        <RefreshCw className="size-3.5" aria-hidden="true" />
        Recargar
      </button>
    </div>
  );
}
