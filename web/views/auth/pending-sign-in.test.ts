import { beforeEach, describe, expect, it } from "vitest";
import {
  ACCEPTED_RETURN_MEMORY_MS,
  clearPendingSignIn,
  consumePendingSignIn,
  markPendingSignIn,
  PENDING_SIGN_IN_LIFETIME_MS,
  settlePendingSignIn,
} from "./pending-sign-in";

const T0 = 1_800_000_000_000;

beforeEach(() => window.localStorage.clear());

describe("the pending sign-in record", () => {
  it.each([
    { name: "nothing started", steps: [] as ((now: number) => void)[], at: T0, token: "a", decision: "refuse" },
    {
      name: "started",
      steps: [(n: number) => markPendingSignIn("web-sign-in", n)],
      at: T0 + 1000,
      token: "a",
      decision: "accept",
    },
    {
      name: "started too long ago",
      steps: [(n: number) => markPendingSignIn("web-sign-in", n)],
      at: T0 + PENDING_SIGN_IN_LIFETIME_MS,
      token: "a",
      decision: "refuse",
    },
    {
      name: "started, then given up",
      steps: [(n: number) => markPendingSignIn("web-sign-in", n), () => clearPendingSignIn()],
      at: T0,
      token: "a",
      decision: "refuse",
    },
    {
      name: "settled by a code return",
      steps: [(n: number) => markPendingSignIn("oauth-registration", n), () => settlePendingSignIn()],
      at: T0,
      token: "a",
      decision: "refuse",
    },
    {
      name: "a registration started: it returns a code, never tokens",
      steps: [(n: number) => markPendingSignIn("oauth-registration", n)],
      at: T0,
      token: "a",
      decision: "refuse",
    },
    {
      name: "garbage in storage",
      steps: [() => window.localStorage.setItem("tallyvine:pending-sign-in:v1", "{")],
      at: T0,
      token: "a",
      decision: "refuse",
    },
  ])("$name: $decision", async ({ steps, at, token, decision }) => {
    for (const step of steps) step(T0);
    expect(await consumePendingSignIn(token, at)).toBe(decision);
  });

  it("accepts one return, recognises it arriving again for a while, and refuses any other", async () => {
    markPendingSignIn("web-sign-in", T0);
    expect(await consumePendingSignIn("own", T0)).toBe("accept");
    expect(await consumePendingSignIn("own", T0 + 1)).toBe("repeat");
    expect(await consumePendingSignIn("other", T0 + 2)).toBe("refuse");
    expect(await consumePendingSignIn("own", T0 + ACCEPTED_RETURN_MEMORY_MS + 1)).toBe("refuse");
  });

  it("keeps only a digest of the token", async () => {
    markPendingSignIn("web-sign-in", T0);
    await consumePendingSignIn("secret-refresh-token", T0);
    expect(JSON.stringify(window.localStorage)).not.toContain("secret-refresh-token");
  });
});
