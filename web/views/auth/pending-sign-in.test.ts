import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  clearPendingSignIn,
  consumePendingSignIn,
  markPendingSignIn,
  PENDING_SIGN_IN_LIFETIME_MS,
  startPendingSignIn,
} from "./pending-sign-in";

const T0 = 1_800_000_000_000;
const OWN = "own-state";

const invoke = vi.fn();
vi.mock("@/lib/shell", () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

beforeEach(() => {
  window.localStorage.clear();
  invoke.mockReset();
});

describe("the pending sign-in record", () => {
  it.each([
    { name: "nothing started", steps: [] as ((now: number) => void)[], at: T0, state: OWN, kind: null },
    {
      name: "a web sign-in started",
      steps: [(n: number) => markPendingSignIn("web-sign-in", OWN, n)],
      at: T0 + 1000,
      state: OWN,
      kind: "web-sign-in",
    },
    {
      name: "a registration started",
      steps: [(n: number) => markPendingSignIn("oauth-registration", OWN, n)],
      at: T0,
      state: OWN,
      kind: "oauth-registration",
    },
    {
      name: "a forged return without the state",
      steps: [(n: number) => markPendingSignIn("web-sign-in", OWN, n)],
      at: T0,
      state: null,
      kind: null,
    },
    {
      name: "a forged return with a guessed state",
      steps: [(n: number) => markPendingSignIn("web-sign-in", OWN, n)],
      at: T0,
      state: "guessed",
      kind: null,
    },
    {
      name: "a forged return with an empty state",
      steps: [(n: number) => markPendingSignIn("web-sign-in", OWN, n)],
      at: T0,
      state: "",
      kind: null,
    },
    {
      name: "started too long ago",
      steps: [(n: number) => markPendingSignIn("web-sign-in", OWN, n)],
      at: T0 + PENDING_SIGN_IN_LIFETIME_MS,
      state: OWN,
      kind: null,
    },
    {
      name: "started, then given up",
      steps: [(n: number) => markPendingSignIn("web-sign-in", OWN, n), () => clearPendingSignIn()],
      at: T0,
      state: OWN,
      kind: null,
    },
    {
      name: "a record of the old form without a state",
      steps: [
        () =>
          window.localStorage.setItem(
            "tallyvine:pending-sign-in:v2",
            JSON.stringify({ kind: "web-sign-in", expiresAt: T0 + 1 }),
          ),
      ],
      at: T0,
      state: "",
      kind: null,
    },
    {
      name: "garbage in storage",
      steps: [() => window.localStorage.setItem("tallyvine:pending-sign-in:v2", "{")],
      at: T0,
      state: OWN,
      kind: null,
    },
  ])("$name: $kind", ({ steps, at, state, kind }) => {
    for (const step of steps) step(T0);
    expect(consumePendingSignIn(state, at)).toBe(kind);
  });

  it("accepts its return once, and a forged one before it does not use it up", () => {
    markPendingSignIn("web-sign-in", OWN, T0);
    expect(consumePendingSignIn("forged", T0)).toBeNull();
    expect(consumePendingSignIn(OWN, T0 + 1)).toBe("web-sign-in");
    expect(consumePendingSignIn(OWN, T0 + 2)).toBeNull();
  });

  it.each([
    { kind: "web-sign-in" as const, via: "url-scheme" },
    { kind: "oauth-registration" as const, via: "loopback" },
  ])("a $kind takes its state from the shell for the $via return", async ({ kind, via }) => {
    invoke.mockResolvedValue("shell-state");
    expect(await startPendingSignIn(kind)).toBe("shell-state");
    expect(invoke).toHaveBeenCalledWith("deep_link.begin_sign_in", { via });
    expect(consumePendingSignIn("shell-state")).toBe(kind);
  });

  it("does not start without a state from the shell", async () => {
    invoke.mockResolvedValue(null);
    await expect(startPendingSignIn("web-sign-in")).rejects.toThrow();
    invoke.mockRejectedValue(new Error("refused"));
    await expect(startPendingSignIn("web-sign-in")).rejects.toThrow();
    expect(consumePendingSignIn(null)).toBeNull();
  });
});
