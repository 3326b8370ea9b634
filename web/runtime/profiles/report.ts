// Error reports of the profile client. The reporting library is loaded only when
// the build has a project key, as the rest of the page code does.

export const REPORT_STEP_PREFIX = "desktop";

export type ProfileStep =
  | "profile-client.business-profiles"
  | "profile-client.business-owner-profiles"
  | "profile-client.supplier-profiles"
  | "profile-client.owned-suppliers"
  | "profile-client.linked-parents";

export interface ProfileErrorReport {
  module: string;
  /** Reported as an exception when set; otherwise as an error-level message. */
  exception?: Error;
  message?: string;
  extra?: { name: string; message: string };
  details?: Record<string, unknown>;
}

export type ProfileErrorSink = (report: ProfileErrorReport) => void;

async function sendToReporting(report: ProfileErrorReport): Promise<void> {
  if (!process.env.NEXT_PUBLIC_SENTRY_DSN) return;
  const sentry = await import("@sentry/browser");
  const context = {
    tags: { module: report.module },
    ...(report.details ? { contexts: { details: report.details } } : {}),
  };
  if (report.exception) {
    sentry.captureException(report.exception, context);
  } else {
    sentry.captureMessage(report.message ?? "", { ...context, level: "error", extra: report.extra });
  }
}

let sink: ProfileErrorSink = (report) => {
  void sendToReporting(report).catch(() => {
    // Reporting is best effort.
  });
};

/** Replaces where reports go (tests record them). */
export function setProfileErrorSink(next: ProfileErrorSink): void {
  sink = next;
}

function describe(error: unknown): { name: string; message: string } {
  if (typeof error === "object" && error !== null) {
    const { name, message } = error as { name?: unknown; message?: unknown };
    return {
      name: typeof name === "string" && name ? name : "Error",
      message: typeof message === "string" && message ? message : "Unknown client error",
    };
  }
  return { name: "Error", message: typeof error === "string" && error ? error : "Unknown client error" };
}

export function reportProfileError(step: ProfileStep, error: unknown, details?: Record<string, unknown>): void {
  const reportModule = `${REPORT_STEP_PREFIX}.${step}`;
  try {
    if (error instanceof Error) {
      sink({ module: reportModule, exception: error, details });
    } else {
      sink({ module: reportModule, message: `Client error: ${step}`, extra: describe(error), details });
    }
  } catch {
    // Reporting is best effort.
  }
}
