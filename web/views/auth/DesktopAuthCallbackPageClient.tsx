"use client";

import { useEffect, useRef } from "react";
import { Loader2 } from "lucide-react";
import { createClient } from "@/lib/supabase/client";
import { replaceDocumentLocation } from "@/runtime/app-runtime/document-actions";
import { runAuthCallback } from "./callback-flow";

/** The waiting card, shown for the whole run. */
export function CallbackWaitingCard() {
  return (
    <main className="flex min-h-screen items-center justify-center bg-background px-6 text-foreground">
      <section
        role="status"
        aria-live="polite"
        className="w-full max-w-sm rounded-2xl border border-border bg-card p-8 text-center shadow-lg"
      >
        <Loader2 aria-hidden="true" className="mx-auto h-8 w-8 animate-spin text-primary" />
        <h1 className="mt-4 text-lg font-semibold">Validando acceso</h1>
        <p className="mt-2 text-sm text-muted-foreground">Completando autenticación segura de tu cuenta...</p>
      </section>
    </main>
  );
}

/** The sign-in callback page: completes the session from the address and routes on. */
export default function DesktopAuthCallbackPageClient() {
  const started = useRef(false);
  const left = useRef(false);

  useEffect(() => {
    left.current = false;
    if (!started.current) {
      started.current = true;
      const address = { search: window.location.search, hash: window.location.hash, origin: window.location.origin };
      void (async () => {
        let route: string;
        try {
          route = await runAuthCallback(createClient(), address);
        } catch {
          route = "/login?error=auth_failed";
        }
        // A document replacement, not a client-side route change: the hosted
        // routes must reach the hand-off exactly as named, and the router would
        // add the export's trailing slash ("/register/supplier/?from=oauth").
        if (!left.current) replaceDocumentLocation(route);
      })();
    }
    return () => {
      left.current = true;
    };
  }, []);

  return <CallbackWaitingCard />;
}
