"use client";

import { useEffect } from "react";
import { reloadDocument } from "./document-actions";
import { guardedReload, isServerActionCall, isStaleActionError, STALE_STATUSES } from "./stale-action";

function tryReload(): boolean {
  return guardedReload(window.sessionStorage, Date.now(), reloadDocument);
}

// The page is going away; the caller must not act on a result in the meantime.
function never<T>(): Promise<T> {
  return new Promise<T>(() => {});
}

/** Keeps the page usable after a redeployment leaves its server actions stale. */
export default function ServerActionVersionGuard() {
  useEffect(() => {
    const original = window.fetch;
    const guarded = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
      if (!isServerActionCall(input, init)) return original(input, init);
      let response: Response;
      try {
        response = await original(input, init);
      } catch (error) {
        if (isStaleActionError(error) && tryReload()) return never();
        throw error;
      }
      if (STALE_STATUSES.has(response.status) && tryReload()) return never();
      return response;
    };
    window.fetch = guarded as typeof window.fetch;

    const onRejection = (event: PromiseRejectionEvent) => {
      if (!isStaleActionError(event.reason)) return;
      event.preventDefault();
      tryReload();
    };
    const onError = (event: ErrorEvent) => {
      if (!isStaleActionError(event.error ?? event.message)) return;
      event.preventDefault();
      tryReload();
    };
    window.addEventListener("unhandledrejection", onRejection);
    window.addEventListener("error", onError);
    return () => {
      // Only undo our own wrapper; a later wrapper keeps its place.
      if (window.fetch === (guarded as typeof window.fetch)) window.fetch = original;
      window.removeEventListener("unhandledrejection", onRejection);
      window.removeEventListener("error", onError);
    };
  }, []);
  return null;
}
