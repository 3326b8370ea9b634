"use client";

import { useEffect, useState, type ComponentType } from "react";

/**
 * Loads the desktop bridge after the page has mounted, so its code stays out of
 * the page's first scripts, and then renders it.
 */
export function DesktopBridgeLoader() {
  const [Bridge, setBridge] = useState<ComponentType | null>(null);
  useEffect(() => {
    let mounted = true;
    import("./DesktopBridge")
      .then((module) => {
        if (mounted) setBridge(() => module.default);
      })
      .catch(() => {
        // Without the bridge the page still works, only without the desktop extras.
      });
    return () => {
      mounted = false;
    };
  }, []);
  return Bridge ? <Bridge /> : null;
}
