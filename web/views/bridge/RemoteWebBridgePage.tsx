"use client";

import { useEffect } from "react";
import { ExternalLink, LoaderCircle, TriangleAlert } from "lucide-react";
import { hostedUrl, normaliseOrigin } from "./hosted-url";
import { currentLocation, replaceDocumentLocation } from "./document-location";

/** Delay between mounting and leaving for the hosted web origin. */
export const FORWARD_DELAY_MS = 80;

const TITLE = "Cargando experiencia completa";
const FORWARDING_TEXT =
  "Redirigiendo a la version completa de Tallyvine para habilitar todas las rutas de negocio y proveedores.";
const NOT_CONFIGURED_TEXT = "Configura NEXT_PUBLIC_DESKTOP_WEB_ORIGIN para habilitar rutas completas en desktop/APK.";

/**
 * The page of every bridged route. The origin is a build-time setting, so the
 * card below is already in the exported HTML and shows before any script runs;
 * the page then forwards the window to the same path, query and fragment on the
 * hosted web origin.
 */
export default function RemoteWebBridgePage() {
  const origin = normaliseOrigin(process.env.NEXT_PUBLIC_DESKTOP_WEB_ORIGIN);

  useEffect(() => {
    if (origin === "") return;
    const timer = window.setTimeout(() => {
      const url = hostedUrl(origin, currentLocation());
      if (url !== null) replaceDocumentLocation(url);
    }, FORWARD_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [origin]);

  const configured = origin !== "";
  return (
    <main className="flex min-h-screen items-center justify-center bg-neutral-50 px-6 py-12 text-neutral-900 dark:bg-[#0a0a0b] dark:text-neutral-100">
      <section
        role="status"
        aria-live="polite"
        aria-busy={configured}
        className="w-full max-w-md rounded-2xl border border-neutral-200 bg-white p-8 text-center shadow-lg dark:border-neutral-800 dark:bg-neutral-900"
      >
        <div
          className={
            configured
              ? "mx-auto mb-5 flex h-12 w-12 items-center justify-center rounded-xl bg-emerald-500/10 text-emerald-500"
              : "mx-auto mb-5 flex h-12 w-12 items-center justify-center rounded-xl bg-amber-500/10 text-amber-500"
          }
        >
          {configured ? (
            <LoaderCircle aria-hidden="true" className="h-6 w-6 animate-spin" />
          ) : (
            <TriangleAlert aria-hidden="true" className="h-6 w-6" />
          )}
        </div>
        <h1 className="text-lg font-semibold">{TITLE}</h1>
        <p className="mt-2 text-sm leading-relaxed text-neutral-600 dark:text-neutral-400">
          {configured ? FORWARDING_TEXT : NOT_CONFIGURED_TEXT}
        </p>
        {configured && (
          <a
            href={origin}
            className="mt-6 inline-flex items-center gap-2 rounded-lg border border-emerald-500/40 px-4 py-2 text-sm font-medium text-emerald-600 hover:bg-emerald-500/10 dark:text-emerald-400"
          >
            Abrir manualmente
            <ExternalLink aria-hidden="true" className="h-4 w-4" />
          </a>
        )}
      </section>
    </main>
  );
}
