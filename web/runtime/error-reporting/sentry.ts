// Front-end error reporting with the Sentry browser SDK. Loaded only by ./index when
// the build has a project key.
import {
  browserTracingIntegration,
  captureException,
  consoleLoggingIntegration,
  getClient,
  init,
  replayIntegration,
  startBrowserTracingNavigationSpan,
} from "@sentry/browser";
import { DESKTOP_RUNTIME_WORD, hasShellGlobals } from "@/lib/shell";
import type { EarlyError } from "./early-errors";

export { DESKTOP_RUNTIME_WORD };

export interface ErrorReportingSettings {
  dsn: string;
  environment: string;
  release: string | undefined;
}

export function errorReportingSettings(): ErrorReportingSettings {
  return {
    dsn: (process.env.NEXT_PUBLIC_SENTRY_DSN ?? "").trim(),
    environment: process.env.NEXT_PUBLIC_SENTRY_ENVIRONMENT || "production",
    release: process.env.NEXT_PUBLIC_SENTRY_RELEASE || undefined,
  };
}

let started = false;

/**
 * Starts reporting once per document and reports the errors kept before it
 * started; a failure leaves the page unreported, not broken.
 */
export function initErrorReporting(early: readonly EarlyError[] = []): boolean {
  const settings = errorReportingSettings();
  if (started || settings.dsn === "") return false;
  started = true;
  try {
    init({
      dsn: settings.dsn,
      environment: settings.environment,
      release: settings.release,
      // No personal data: user fields, cookies, headers, bodies and query strings stay home.
      dataCollection: {
        userInfo: false,
        cookies: false,
        httpHeaders: false,
        httpBodies: [],
        urlQueryParams: false,
      },
      // The library would append the host to the message of a failed fetch
      // ("Failed to fetch (host)"), and the page's own code matches these messages
      // exactly: the stale-server-action guard, the offline layer. The host still
      // goes into the report, beside the message.
      enhanceFetchErrorMessages: "report-only",
      tracesSampleRate: 0.1,
      replaysSessionSampleRate: 0.05,
      replaysOnErrorSampleRate: 1.0,
      integrations: [
        // Route changes are reported from the router's own transition hook below, so
        // the history-based navigation spans would count each one twice.
        browserTracingIntegration({ instrumentNavigation: false }),
        replayIntegration({ maskAllText: true, maskAllInputs: true, blockAllMedia: true }),
        consoleLoggingIntegration(),
      ],
      initialScope: {
        tags: { app: "tallyvine", runtime: hasShellGlobals() ? DESKTOP_RUNTIME_WORD : "web" },
      },
    });
    for (const { kind, value } of early) {
      captureException(value, {
        mechanism: { type: kind === "error" ? "onerror" : "onunhandledrejection", handled: false },
      });
    }
  } catch {
    // Reporting is best effort.
  }
  return true;
}

/** Marks the start of a client-side route change. */
export function reportRouteTransitionStart(url: string): void {
  if (!started) return;
  try {
    const client = getClient();
    if (client) startBrowserTracingNavigationSpan(client, { name: url, op: "navigation" }, { url });
  } catch {
    // Reporting is best effort.
  }
}
