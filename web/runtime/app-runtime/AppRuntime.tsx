"use client";

import { lazy, Suspense, type ComponentType } from "react";
import { useHydrated } from "@/runtime/use-hydrated";

// The pieces are rendered in the page only and never pre-rendered: they read
// browser state (connection, storage, the window's fetch) that does not exist at
// build time. They load together, as one chunk, once the page has mounted, so none
// of their code or of the libraries they use (toasts, icons, the offline stores)
// is in a page's first scripts. React's own lazy component does this without the
// framework's dynamic-import wrapper, whose code would otherwise ship with every page.
const RuntimePieces = lazy((): Promise<{ default: ComponentType }> =>
  import("./RuntimePieces").catch(() => ({
    // The pieces are best effort: a chunk that fails to load leaves the page as it is.
    default: () => null,
  })),
);

/** The application-wide client-only pieces of every page, the desktop bridge first. */
export function AppRuntime() {
  const mounted = useHydrated();
  return mounted ? (
    <Suspense fallback={null}>
      <RuntimePieces />
    </Suspense>
  ) : null;
}
