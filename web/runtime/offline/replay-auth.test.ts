import { afterEach, describe, expect, it, vi } from "vitest";

const installReplayAccessTokenProvider = vi.hoisted(() => vi.fn());
vi.mock("@/lib/supabase/client", () => ({ installReplayAccessTokenProvider }));

import { getReplayAccessToken, setReplayAccessTokenProvider } from "./replay-auth";

afterEach(() => {
  setReplayAccessTokenProvider(null);
  installReplayAccessTokenProvider.mockReset();
});

describe("getReplayAccessToken", () => {
  it("asks the installed provider for the current token", async () => {
    setReplayAccessTokenProvider(async () => "token-now");
    await expect(getReplayAccessToken()).resolves.toBe("token-now");
    expect(installReplayAccessTokenProvider).not.toHaveBeenCalled();
  });

  it("loads the database-service client module when no provider is installed yet", async () => {
    installReplayAccessTokenProvider.mockImplementation(() => setReplayAccessTokenProvider(async () => "token-loaded"));
    await expect(getReplayAccessToken()).resolves.toBe("token-loaded");
    expect(installReplayAccessTokenProvider).toHaveBeenCalledTimes(1);
  });

  it("answers null when the token cannot be had", async () => {
    setReplayAccessTokenProvider(async () => Promise.reject(new Error("refresh failed")));
    await expect(getReplayAccessToken()).resolves.toBeNull();
  });
});
