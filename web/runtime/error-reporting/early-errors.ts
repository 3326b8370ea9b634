// Errors and unhandled rejections that happen before error reporting has started.
//
// Reporting loads lazily, after the first render, so that its weight stays off
// every page's first scripts. Until it runs, these listeners keep what would
// otherwise be lost and hand it over once; from then on the reporting library's
// own handlers take over.

export type EarlyErrorKind = "error" | "unhandledrejection";

export interface EarlyError {
  kind: EarlyErrorKind;
  value: unknown;
}

// A page that throws in a loop before reporting starts must not grow the buffer
// without bound; the first errors are the telling ones.
export const EARLY_ERROR_LIMIT = 50;

let buffer: EarlyError[] | null = null;
let stop: (() => void) | null = null;

function keep(entry: EarlyError): void {
  if (buffer !== null && buffer.length < EARLY_ERROR_LIMIT) buffer.push(entry);
}

/** Starts keeping errors; a second call while keeping does nothing. */
export function bufferEarlyErrors(): void {
  if (buffer !== null || typeof window === "undefined") return;
  buffer = [];
  const onError = (event: ErrorEvent) => keep({ kind: "error", value: event.error ?? event.message });
  const onRejection = (event: PromiseRejectionEvent) => keep({ kind: "unhandledrejection", value: event.reason });
  window.addEventListener("error", onError);
  window.addEventListener("unhandledrejection", onRejection);
  stop = () => {
    window.removeEventListener("error", onError);
    window.removeEventListener("unhandledrejection", onRejection);
  };
}

/** Stops keeping errors and returns those kept, oldest first. */
export function takeEarlyErrors(): EarlyError[] {
  stop?.();
  stop = null;
  const kept = buffer ?? [];
  buffer = null;
  return kept;
}
