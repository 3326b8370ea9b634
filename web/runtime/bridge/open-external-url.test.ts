import { afterEach, describe, expect, it, vi } from "vitest";
import { openExternalUrl, OPEN_EXTERNAL_URL_FAILED } from "./open-external-url";

afterEach(() => {
  delete window.__TALLYVINE__;
});

// The shell answers each call in the order given; "ok" succeeds, anything else
// is a refusal with that text.
function shellAnswering(answers: Record<string, string | undefined>) {
  const calls: Array<[string, unknown]> = [];
  window.__TALLYVINE__ = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      const answer = answers[command] ?? "no such command";
      if (answer !== "ok") throw new Error(answer);
      return null;
    }),
    listen: vi.fn(),
    emit: vi.fn(),
    emitTo: vi.fn(),
  };
  return calls;
}

const URL_ARGS = { url: "https://tallyvine.com/ayuda?a=1&b=2" };

describe("openExternalUrl", () => {
  it.each([
    {
      name: "the application's command takes it",
      answers: { open_external_url: "ok" },
      calls: [["open_external_url", URL_ARGS]],
    },
    {
      name: "the shell's opener takes it when the command refuses",
      answers: { open_external_url: "URL externa no permitida.", "opener.open_url": "ok" },
      calls: [
        ["open_external_url", URL_ARGS],
        ["opener.open_url", URL_ARGS],
      ],
    },
  ])("$name", async ({ answers, calls }) => {
    const made = shellAnswering(answers);
    await expect(openExternalUrl("  https://tallyvine.com/ayuda?a=1&b=2\n")).resolves.toBeUndefined();
    expect(made).toEqual(calls);
  });

  it("tries the page globals last, and rejects when no opener takes the address", async () => {
    const made = shellAnswering({ open_external_url: "refused", "opener.open_url": "refused" });
    await expect(openExternalUrl("https://tallyvine.com/ayuda?a=1&b=2")).rejects.toThrow(OPEN_EXTERNAL_URL_FAILED);
    expect(made).toEqual([
      ["open_external_url", URL_ARGS],
      ["opener.open_url", URL_ARGS],
      ["opener.open_url", URL_ARGS],
    ]);
  });

  it("opens nothing for a blank address", async () => {
    const made = shellAnswering({});
    await expect(openExternalUrl("  \n ")).resolves.toBeUndefined();
    expect(made).toEqual([]);
  });

  it("rejects without a shell", async () => {
    await expect(openExternalUrl("https://tallyvine.com")).rejects.toThrow(OPEN_EXTERNAL_URL_FAILED);
  });
});
