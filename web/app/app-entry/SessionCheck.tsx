"use client";

import { useEffect } from "react";
import { hasStoredSession, replaceRoute, SIGNED_IN_ROUTE, SIGNED_OUT_ROUTE } from "./session-route";

/** Looks up the stored session once the page has mounted and replaces the page with the next route. */
export function SessionCheck() {
  useEffect(() => {
    let mounted = true;
    void hasStoredSession().then((signedIn) => {
      if (mounted) replaceRoute(signedIn ? SIGNED_IN_ROUTE : SIGNED_OUT_ROUTE);
    });
    return () => {
      mounted = false;
    };
  }, []);
  return null;
}
