"use client";

import { lazy, Suspense, useEffect } from "react";

// The framework loads this component with every page, in case the root layout
// fails; the error page it shows is only needed then, so it is its own chunk.
const NextError = lazy(() => import("next/error"));

/**
 * Replaces the document when the root layout itself fails to render: the
 * framework's standard client-error page, with the error handed to the browser's
 * global error reporting (which the error-reporting library listens to).
 */
export default function GlobalError({ error }: { error: unknown }) {
  useEffect(() => {
    if (typeof globalThis.reportError === "function") globalThis.reportError(error);
  }, [error]);
  return (
    <html lang="es">
      <body>
        <Suspense fallback={null}>
          <NextError statusCode={0} />
        </Suspense>
      </body>
    </html>
  );
}
