"use client";

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { RealtimeCallback, RealtimeHub, RealtimeStatus } from "./hub";

export interface RealtimeContextValue {
  status: RealtimeStatus;
  register: (key: string, channels: string[], callback: RealtimeCallback) => void;
  unregister: (key: string) => void;
}

const RealtimeContext = createContext<RealtimeContextValue | null>(null);

// Every page mounts the provider, but in this bundle nothing subscribes, so the
// connection logic is its own chunk that loads with the first call. Once loaded
// it stays, and later calls reach the hub at once.
type HubModule = typeof import("./hub");
let hubModule: HubModule | null = null;
let loadingHub: Promise<HubModule> | null = null;

/** Loads the connection logic once per document. */
export function loadRealtimeHub(): Promise<HubModule> {
  loadingHub ??= import("./hub").then(
    (module) => (hubModule = module),
    (error: unknown) => {
      // A chunk that could not load may load on a later call.
      loadingHub = null;
      throw error;
    },
  );
  return loadingHub;
}

/** Shares one realtime stream among all subscribers of the page. */
export function RealtimeAppProvider({ children }: { children: ReactNode }) {
  const [status, setStatus] = useState<RealtimeStatus>("disconnected");
  const hubRef = useRef<RealtimeHub | null>(null);
  // Calls made before the hub was loaded, replayed in order once it is.
  const queued = useRef<Array<(hub: RealtimeHub) => void>>([]);
  const alive = useRef(true);

  const withHub = useCallback((call: (hub: RealtimeHub) => void) => {
    if (hubRef.current === null && hubModule !== null) {
      hubRef.current = new hubModule.RealtimeHub({ onStatus: setStatus });
    }
    if (hubRef.current !== null) {
      call(hubRef.current);
      return;
    }
    queued.current.push(call);
    if (queued.current.length > 1) return;
    loadRealtimeHub().then(
      (module) => {
        const calls = queued.current;
        queued.current = [];
        if (!alive.current) return;
        hubRef.current ??= new module.RealtimeHub({ onStatus: setStatus });
        for (const queuedCall of calls) queuedCall(hubRef.current);
      },
      () => {
        queued.current = [];
        if (alive.current) setStatus("error");
      },
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      hubRef.current?.disconnect();
    };
  }, []);

  const register = useCallback<RealtimeContextValue["register"]>(
    (key, channels, callback) => withHub((hub) => hub.register(key, channels, callback)),
    [withHub],
  );
  const unregister = useCallback<RealtimeContextValue["unregister"]>(
    (key) => withHub((hub) => hub.unregister(key)),
    [withHub],
  );

  const value = useMemo(() => ({ status, register, unregister }), [status, register, unregister]);
  return <RealtimeContext.Provider value={value}>{children}</RealtimeContext.Provider>;
}

export function useRealtime(): RealtimeContextValue {
  const value = useContext(RealtimeContext);
  if (!value) throw new Error("useRealtime must be used inside RealtimeAppProvider");
  return value;
}
