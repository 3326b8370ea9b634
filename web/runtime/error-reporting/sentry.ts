// Front-end error reporting with the Sentry browser SDK. Loaded only by ./index when
// the build has a project key.
import {
  browserTracingIntegration,
  consoleLoggingIntegration,
  getClient,
  init,
  replayIntegration,
  startBrowserTracingNavigationSpan,
} from "@sentry/browser";
import { hasShellGlobals } from "@/lib/shell";

/** The word the `runtime` tag carries inside the desktop shell. */
export const DESKTOP_RUNTIME_WORD = "desktop";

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

/** Starts reporting once per document; a failure leaves the page unreported, not broken. */
export function initErrorReporting(): boolean {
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
