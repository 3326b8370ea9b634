import { afterEach, describe, expect, it, vi } from "vitest";

// The real reporting library, not a stand-in: what matters is what it does to
// the errors the page's own code then sees.

const originalFetch = globalThis.fetch;

afterEach(async () => {
  const sentry = await import("@sentry/browser");
  await sentry.close(0);
  globalThis.fetch = originalFetch;
  vi.unstubAllEnvs();
});

describe("error reporting and failed fetches", () => {
  it("leaves the message of a failed fetch as the engine wrote it", async () => {
    vi.stubEnv("NEXT_PUBLIC_SENTRY_DSN", "https://public@errors.example.test/7");
    globalThis.fetch = vi.fn(async () => {
      throw new TypeError("Failed to fetch");
    }) as typeof fetch;
    vi.resetModules();
    const { initErrorReporting } = await import("./sentry");
    expect(initErrorReporting()).toBe(true);

    const failure = await window.fetch("https://app.example.test/pos").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(TypeError);
    // The stale-server-action guard matches this message exactly.
    expect((failure as Error).message).toBe("Failed to fetch");
  });
});
