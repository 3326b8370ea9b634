"use client";

import NextError from "next/error";
import { useEffect } from "react";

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
        <NextError statusCode={0} />
      </body>
    </html>
  );
}
