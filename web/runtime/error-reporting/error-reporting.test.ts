import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const sentry = vi.hoisted(() => ({
  init: vi.fn(),
  captureException: vi.fn(),
  getClient: vi.fn(() => ({ name: "client" })),
  startBrowserTracingNavigationSpan: vi.fn(),
  browserTracingIntegration: vi.fn((options: unknown) => ({ name: "BrowserTracing", options })),
  replayIntegration: vi.fn((options: unknown) => ({ name: "Replay", options })),
  consoleLoggingIntegration: vi.fn(() => ({ name: "ConsoleLogs" })),
}));
vi.mock("@sentry/browser", () => sentry);

async function freshModule() {
  vi.resetModules();
  return import("./index");
}

beforeEach(() => {
  for (const fn of Object.values(sentry)) fn.mockClear();
});

afterEach(() => {
  vi.unstubAllEnvs();
  delete window.__TALLYVINE__;
});

describe("error reporting", () => {
  it("stays off and reports nothing when the build has no project key", async () => {
    vi.stubEnv("NEXT_PUBLIC_SENTRY_DSN", "");
    const reporting = await freshModule();
    await reporting.startErrorReporting();
    reporting.reportRouteTransitionStart("/login/");
    expect(sentry.init).not.toHaveBeenCalled();
    expect(sentry.startBrowserTracingNavigationSpan).not.toHaveBeenCalled();
  });

  it.each([
    {
      name: "outside the shell",
      shell: false,
      environment: undefined,
      release: undefined,
      tags: { app: "tallyvine", runtime: "web" },
      env: "production",
    },
    {
      name: "inside the shell, with environment and release",
      shell: true,
      environment: "staging",
      release: "e7032591",
      tags: { app: "tallyvine", runtime: "desktop" },
      env: "staging",
    },
  ])("starts once with the reporting settings $name", async ({ shell, environment, release, tags, env }) => {
    vi.stubEnv("NEXT_PUBLIC_SENTRY_DSN", "https://public@errors.example.test/7");
    if (environment) vi.stubEnv("NEXT_PUBLIC_SENTRY_ENVIRONMENT", environment);
    if (release) vi.stubEnv("NEXT_PUBLIC_SENTRY_RELEASE", release);
    if (shell)
      window.__TALLYVINE__ = {
        invoke: async () => undefined,
        listen: async () => async () => {},
        emit: async () => {},
        emitTo: async () => {},
      };

    const reporting = await freshModule();
    await reporting.startErrorReporting();
    await reporting.startErrorReporting();

    expect(sentry.init).toHaveBeenCalledTimes(1);
    const options = sentry.init.mock.calls[0][0];
    expect(options).toMatchObject({
      dsn: "https://public@errors.example.test/7",
      environment: env,
      release,
      tracesSampleRate: 0.1,
      replaysSessionSampleRate: 0.05,
      replaysOnErrorSampleRate: 1.0,
      enhanceFetchErrorMessages: "report-only",
      dataCollection: { userInfo: false, cookies: false, httpHeaders: false, httpBodies: [], urlQueryParams: false },
      initialScope: { tags },
    });
    expect(sentry.replayIntegration).toHaveBeenCalledWith({
      maskAllText: true,
      maskAllInputs: true,
      blockAllMedia: true,
    });
    expect(sentry.consoleLoggingIntegration).toHaveBeenCalled();
  });

  it("hands over the errors and rejections of the page from before it started, once", async () => {
    vi.stubEnv("NEXT_PUBLIC_SENTRY_DSN", "https://public@errors.example.test/7");
    const reporting = await freshModule();
    const thrown = new Error("early");
    const rejected = new TypeError("Failed to fetch");

    const started = reporting.startErrorReporting();
    window.dispatchEvent(new ErrorEvent("error", { error: thrown, message: "early" }));
    window.dispatchEvent(Object.assign(new Event("unhandledrejection"), { reason: rejected }));
    expect(sentry.init).not.toHaveBeenCalled();
    await started;

    expect(sentry.captureException.mock.calls).toEqual([
      [thrown, { mechanism: { type: "onerror", handled: false } }],
      [rejected, { mechanism: { type: "onunhandledrejection", handled: false } }],
    ]);
    // The message reaches the report as the page saw it.
    expect(rejected.message).toBe("Failed to fetch");
    // From now on the library's own handlers report; nothing is kept twice.
    window.dispatchEvent(new ErrorEvent("error", { message: "late" }));
    await reporting.startErrorReporting();
    expect(sentry.captureException).toHaveBeenCalledTimes(2);
  });

  it("keeps nothing when the build has no project key", async () => {
    vi.stubEnv("NEXT_PUBLIC_SENTRY_DSN", "");
    const reporting = await freshModule();
    const early = await import("./early-errors");
    await reporting.startErrorReporting();
    window.dispatchEvent(new ErrorEvent("error", { message: "unreported" }));
    expect(early.takeEarlyErrors()).toEqual([]);
  });

  it("reports a client-side route change as the start of a navigation", async () => {
    vi.stubEnv("NEXT_PUBLIC_SENTRY_DSN", "https://public@errors.example.test/7");
    const reporting = await freshModule();
    await reporting.startErrorReporting();
    reporting.reportRouteTransitionStart("/register/");
    expect(sentry.startBrowserTracingNavigationSpan).toHaveBeenCalledWith(
      { name: "client" },
      { name: "/register/", op: "navigation" },
      { url: "/register/" },
    );
  });

  it("leaves the page alone when the reporting library fails to start", async () => {
    vi.stubEnv("NEXT_PUBLIC_SENTRY_DSN", "https://public@errors.example.test/7");
    sentry.init.mockImplementationOnce(() => {
      throw new Error("bad key");
    });
    const reporting = await freshModule();
    await expect(reporting.startErrorReporting()).resolves.toBeUndefined();
  });
});
