import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getOfflineMutationQueue } from "@/runtime/offline/mutation-queue";
import { getReplayAccessToken } from "@/runtime/offline/replay-auth";
import { whenOfflineReplayIdle } from "@/runtime/offline/sync";
import {
  installConnectionSwitch,
  installNetwork,
  resetOfflineStorage,
  setOnline,
} from "@/runtime/offline/test-support";
import { createClient, resetClientForTests } from "./client";

const URL_SETTING = "http://127.0.0.1:17621";
const KEY_SETTING = "test-anon-key";

beforeEach(async () => {
  vi.stubEnv("NEXT_PUBLIC_SUPABASE_URL", URL_SETTING);
  vi.stubEnv("NEXT_PUBLIC_SUPABASE_ANON_KEY", KEY_SETTING);
  installConnectionSwitch();
  installNetwork();
  await resetOfflineStorage();
  resetClientForTests();
});

afterEach(async () => {
  await whenOfflineReplayIdle();
  resetClientForTests();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe("createClient", () => {
  it("returns the same client for every call in one page load", () => {
    expect(createClient()).toBe(createClient());
  });

  it("creates a new client after a new page load", () => {
    const first = createClient();
    resetClientForTests();
    expect(createClient()).not.toBe(first);
  });

  it.each([
    { name: "URL", setting: "NEXT_PUBLIC_SUPABASE_URL" },
    { name: "key", setting: "NEXT_PUBLIC_SUPABASE_ANON_KEY" },
  ])("fails clearly when the $name setting is empty", ({ setting }) => {
    vi.stubEnv(setting, "  ");
    expect(() => createClient()).toThrow(`createClient: the setting ${setting} is empty`);
  });

  it("sends table writes through the offline transport", async () => {
    setOnline(false);
    const { status } = await createClient().from("clients").insert({ name: "Ana" });
    expect(status).toBe(202);
    const [entry] = getOfflineMutationQueue();
    expect(entry).toMatchObject({ url: `${URL_SETTING}/rest/v1/clients`, method: "POST", table: "clients" });
    const headers = new Map(entry.headers);
    expect(headers.get("apikey")).toBe(KEY_SETTING);
    expect(headers.has("authorization")).toBe(false);
  });

  it("lets a replay without a session go out with the public key, as the client would", async () => {
    createClient();
    expect(await getReplayAccessToken()).toBe(KEY_SETTING);
  });
});
