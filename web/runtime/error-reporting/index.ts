// Front-end error reporting, switched off when the build has no project key.
//
// The reporting library weighs about 100 kB compressed. It is loaded by a dynamic
// import behind a test of the build-time key, so a build without a key carries none
// of it, and with a key it does not delay the first page scripts.

import { bufferEarlyErrors, takeEarlyErrors } from "./early-errors";

type Reporter = typeof import("./sentry");

let reporter: Reporter | null = null;
let loading: Promise<void> | null = null;

/** Starts reporting once per document; without a key this does nothing. */
export function startErrorReporting(): Promise<void> {
  if (!process.env.NEXT_PUBLIC_SENTRY_DSN) return Promise.resolve();
  if (loading) return loading;
  // Kept from now until the library below has started, and then handed to it.
  bufferEarlyErrors();
  loading = import("./sentry")
    .then((module) => {
      module.initErrorReporting(takeEarlyErrors());
      reporter = module;
    })
    .catch(() => {
      // Reporting is best effort; a chunk that fails to load leaves the page as it is.
      takeEarlyErrors();
    });
  return loading;
}

/** Marks the start of a client-side route change, once reporting runs. */
export function reportRouteTransitionStart(url: string): void {
  reporter?.reportRouteTransitionStart(url);
}
