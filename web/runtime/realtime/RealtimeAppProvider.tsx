"use client";

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { RealtimeHub, type RealtimeCallback, type RealtimeStatus } from "./hub";

export interface RealtimeContextValue {
  status: RealtimeStatus;
  register: (key: string, channels: string[], callback: RealtimeCallback) => void;
  unregister: (key: string) => void;
}

const RealtimeContext = createContext<RealtimeContextValue | null>(null);

/** Shares one realtime stream among all subscribers of the page. */
export function RealtimeAppProvider({ children }: { children: ReactNode }) {
  const [status, setStatus] = useState<RealtimeStatus>("disconnected");
  const hubRef = useRef<RealtimeHub | null>(null);

  const hub = useCallback((): RealtimeHub => {
    hubRef.current ??= new RealtimeHub({ onStatus: setStatus });
    return hubRef.current;
  }, []);

  useEffect(() => () => hubRef.current?.disconnect(), []);

  const register = useCallback<RealtimeContextValue["register"]>(
    (key, channels, callback) => hub().register(key, channels, callback),
    [hub],
  );
  const unregister = useCallback<RealtimeContextValue["unregister"]>((key) => hub().unregister(key), [hub]);

  const value = useMemo(() => ({ status, register, unregister }), [status, register, unregister]);
  return <RealtimeContext.Provider value={value}>{children}</RealtimeContext.Provider>;
}

export function useRealtime(): RealtimeContextValue {
  const value = useContext(RealtimeContext);
  if (!value) throw new Error("useRealtime must be used inside RealtimeAppProvider");
  return value;
}
