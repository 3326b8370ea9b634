// The diagnostics record that support asks for, copied to the clipboard as JSON.

export interface DiagnosticsInput {
  appVersion: string;
  runtime: string;
  pathname: string;
  search: string;
  platform: string;
  userAgent: string;
  now: Date;
}

/** The record's JSON text, two-space indented, with its fields in a fixed order. */
export function diagnosticsText(input: DiagnosticsInput): string {
  const record = {
    appName: process.env.NEXT_PUBLIC_TALLYVINE_PRODUCT_NAME || "Tallyvine",
    appVersion: input.appVersion,
    mode: "production",
    runtime: input.runtime,
    route: input.pathname + input.search,
    platform: input.platform,
    userAgent: input.userAgent,
    timestamp: input.now.toISOString(),
  };
  return JSON.stringify(record, null, 2);
}
