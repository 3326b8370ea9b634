import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const reloadDocument = vi.fn();
vi.mock("./document-actions", () => ({ reloadDocument: () => reloadDocument() }));

import ServerActionVersionGuard from "./ServerActionVersionGuard";
import { RELOAD_MEMORY_KEY, isServerActionCall, isStaleActionError } from "./stale-action";

const NOW = Date.parse("2026-05-04T12:00:00.000Z");
let network: ReturnType<typeof vi.fn<(input: RequestInfo | URL, init?: RequestInit) => Promise<Response>>>;

const actionCall: RequestInit = {
  method: "POST",
  headers: { "next-action": "7f3a", "content-type": "text/plain" },
  body: "[]",
};

/** Whether a promise settles while the test's pending work runs down. */
async function settles(promise: Promise<unknown>): Promise<boolean> {
  let settled = false;
  promise.then(
    () => (settled = true),
    () => (settled = true),
  );
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
  return settled;
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ["Date"] });
  window.sessionStorage.clear();
  reloadDocument.mockReset();
  network = vi.fn();
  vi.stubGlobal("fetch", network);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("ServerActionVersionGuard", () => {
  it("reloads once for a stale server action and passes a second one within 30 s through", async () => {
    render(<ServerActionVersionGuard />);
    network.mockImplementation(async () => new Response("gone", { status: 410 }));

    const first = window.fetch("/dashboard", actionCall);
    expect(await settles(first)).toBe(false);
    expect(reloadDocument).toHaveBeenCalledTimes(1);
    expect(window.sessionStorage.getItem(RELOAD_MEMORY_KEY)).toBe(String(NOW));

    vi.setSystemTime(NOW + 29_999);
    const second = await window.fetch("/dashboard", actionCall);
    expect(second.status).toBe(410);
    expect(reloadDocument).toHaveBeenCalledTimes(1);

    vi.setSystemTime(NOW + 30_000);
    expect(await settles(window.fetch("/dashboard", actionCall))).toBe(false);
    expect(reloadDocument).toHaveBeenCalledTimes(2);
  });

  it.each([
    { name: "a plain POST answered with 404", init: { method: "POST", body: "{}" }, status: 404 },
    { name: "a GET with an action header answered with 404", init: { headers: { "next-action": "1" } }, status: 404 },
    { name: "a server action answered with 500", init: actionCall, status: 500 },
  ])("passes $name through untouched", async ({ init, status }) => {
    render(<ServerActionVersionGuard />);
    const answer = new Response("x", { status });
    network.mockResolvedValue(answer);
    expect(await window.fetch("/api/thing", init)).toBe(answer);
    expect(network).toHaveBeenCalledWith("/api/thing", init);
    expect(reloadDocument).not.toHaveBeenCalled();
  });

  it("reloads when a server action fails with a stale-action error", async () => {
    render(<ServerActionVersionGuard />);
    network.mockRejectedValue(new Error('Server Action "7f3a" was not found on the server.'));
    expect(await settles(window.fetch("/", actionCall))).toBe(false);
    expect(reloadDocument).toHaveBeenCalledTimes(1);
  });

  it("passes other failures of a server action through", async () => {
    render(<ServerActionVersionGuard />);
    network.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(window.fetch("/", actionCall)).rejects.toThrow("Failed to fetch");
    expect(reloadDocument).not.toHaveBeenCalled();
  });

  it("stops a stale-action rejection from reaching the console and reloads", () => {
    render(<ServerActionVersionGuard />);
    const event = new Event("unhandledrejection", { cancelable: true }) as PromiseRejectionEvent;
    Object.defineProperty(event, "reason", { value: new Error("fetchServerAction failed") });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(reloadDocument).toHaveBeenCalledTimes(1);
  });

  it("restores the window's fetch on unmount", () => {
    const view = render(<ServerActionVersionGuard />);
    expect(window.fetch).not.toBe(network);
    view.unmount();
    expect(window.fetch).toBe(network);
  });
});

describe("isStaleActionError", () => {
  const withStack = (message: string, stack: string) => Object.assign(new TypeError(message), { stack });
  it.each([
    { name: "missing action", error: new Error('Server Action "a1" was not found on the server.'), stale: true },
    { name: "fetchServerAction in the message", error: new Error("fetchServerAction: boom"), stale: true },
    {
      name: "Failed to fetch from the action reducer",
      error: withStack("Failed to fetch", "at server-action-reducer.js:1"),
      stale: true,
    },
    {
      name: "Load failed from fetchServerAction",
      error: withStack("Load failed", "at fetchServerAction (app.js:2)"),
      stale: true,
    },
    { name: "Failed to fetch elsewhere", error: withStack("Failed to fetch", "at load (page.js:3)"), stale: false },
    { name: "only half of the missing-action text", error: new Error("Server Action failed"), stale: false },
    { name: "a plain string", error: "fetchServerAction", stale: true },
    { name: "nothing", error: undefined, stale: false },
  ])("$name", ({ error, stale }) => {
    expect(isStaleActionError(error)).toBe(stale);
  });
});

describe("isServerActionCall", () => {
  it.each<{ name: string; input: RequestInfo; init: RequestInit | undefined; expected: boolean }>([
    { name: "POST with the header in the options", input: "/", init: actionCall, expected: true },
    { name: "lower-case post", input: "/", init: { method: "post", headers: { "Next-Action": "1" } }, expected: true },
    {
      name: "request object carrying both",
      input: new Request("http://x/", { method: "POST", headers: { "next-action": "1" } }),
      init: undefined,
      expected: true,
    },
    {
      name: "request method with the options' header",
      input: new Request("http://x/", { method: "POST" }),
      init: { headers: { "next-action": "1" } },
      expected: true,
    },
    {
      name: "options' method overrides the request's",
      input: new Request("http://x/", { method: "POST", headers: { "next-action": "1" } }),
      init: { method: "GET" },
      expected: false,
    },
    { name: "POST without the header", input: "/", init: { method: "POST" }, expected: false },
  ])("$name", ({ input, init, expected }) => {
    expect(isServerActionCall(input, init)).toBe(expected);
  });
});
