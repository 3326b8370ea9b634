import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  enqueueOfflineMutation,
  getOfflineMutationQueue,
  getOfflineMutationQueueChangedEvent,
  getOfflineMutationSyncStateEvent,
  type OfflineSyncState,
} from "./mutation-queue";
import { setReplayAccessTokenProvider } from "./replay-auth";
import { syncOfflineMutations, whenOfflineReplayIdle } from "./sync";
import {
  REST,
  installConnectionSwitch,
  installNetwork,
  networkDown,
  resetOfflineStorage,
  setOnline,
} from "./test-support";

let network: ReturnType<typeof installNetwork>;
let states: OfflineSyncState[];
let changes: number;

function recordEvents() {
  states = [];
  changes = 0;
  const onState = (event: Event) => states.push((event as CustomEvent<OfflineSyncState>).detail);
  const onChange = () => (changes += 1);
  window.addEventListener(getOfflineMutationSyncStateEvent(), onState);
  window.addEventListener(getOfflineMutationQueueChangedEvent(), onChange);
  return () => {
    window.removeEventListener(getOfflineMutationSyncStateEvent(), onState);
    window.removeEventListener(getOfflineMutationQueueChangedEvent(), onChange);
  };
}

function queueWrite(name: string) {
  return enqueueOfflineMutation({
    url: `${REST}/clients`,
    method: "POST",
    headers: new Headers({ apikey: "test-anon-key", "content-type": "application/json" }),
    body: JSON.stringify({ name }),
    table: "clients",
  });
}

function sentBodies(): string[] {
  return network.mock.calls.map(([, init]) => String(init?.body));
}

let stopRecording: () => void;

beforeEach(async () => {
  installConnectionSwitch();
  network = installNetwork();
  await resetOfflineStorage();
  stopRecording = recordEvents();
});

afterEach(async () => {
  await whenOfflineReplayIdle();
  stopRecording();
  vi.unstubAllGlobals();
});

describe("syncOfflineMutations", () => {
  it("stops at the first rejected entry and keeps it and those behind it in place", async () => {
    const first = queueWrite("uno");
    const second = queueWrite("dos");
    const third = queueWrite("tres");
    network.mockImplementation(async (_url, init) =>
      String(init?.body).includes("dos")
        ? new Response("duplicate key value", { status: 409 })
        : new Response(null, { status: 201 }),
    );

    const result = await syncOfflineMutations();

    expect(result).toEqual({ synced: 1, pending: 2, error: "duplicate key value" });
    expect(sentBodies()).toEqual([first.body, second.body]);
    const queue = getOfflineMutationQueue();
    expect(queue.map((entry) => entry.id)).toEqual([second.id, third.id]);
    expect(queue[0]).toMatchObject({ attempts: 1, lastError: "duplicate key value" });
    expect(queue[1]).toEqual(third);
    expect(states).toEqual([
      { status: "syncing", pending: 3, synced: 0 },
      { status: "syncing", pending: 2, synced: 1 },
      { status: "error", pending: 2, synced: 1, error: "duplicate key value" },
    ]);
  });

  it.each([
    {
      name: "an error status with an empty body",
      answer: async () => new Response("", { status: 503 }),
      message: "HTTP 503",
    },
    { name: "a network failure", answer: networkDown, message: "Failed to fetch" },
    {
      name: "a failure without a message",
      answer: () => Promise.reject(new Error("")),
      message: "No se pudo sincronizar cambio offline",
    },
  ])("records $name as the entry's last error", async ({ answer, message }) => {
    queueWrite("uno");
    network.mockImplementation(answer);
    const result = await syncOfflineMutations();
    expect(result.error).toBe(message);
    expect(getOfflineMutationQueue()[0]).toMatchObject({ attempts: 1, lastError: message });
  });

  it("replays everything in order and reports synced", async () => {
    queueWrite("uno");
    queueWrite("dos");
    network.mockImplementation(async () => new Response(null, { status: 204 }));
    expect(await syncOfflineMutations()).toEqual({ synced: 2, pending: 0 });
    expect(sentBodies()).toEqual([JSON.stringify({ name: "uno" }), JSON.stringify({ name: "dos" })]);
    expect(getOfflineMutationQueue()).toEqual([]);
    expect(states.at(-1)).toEqual({ status: "synced", pending: 0, synced: 2 });
  });

  it("sends nothing while offline and reports idle with the pending count", async () => {
    queueWrite("uno");
    queueWrite("dos");
    setOnline(false);
    expect(await syncOfflineMutations()).toEqual({ synced: 0, pending: 2 });
    expect(network).not.toHaveBeenCalled();
    expect(states).toEqual([{ status: "idle", pending: 2 }]);
  });

  it("reports idle for an empty queue", async () => {
    expect(await syncOfflineMutations()).toEqual({ synced: 0, pending: 0 });
    expect(states).toEqual([{ status: "idle", pending: 0 }]);
  });

  it("signs each replayed request with the current session's token", async () => {
    queueWrite("uno");
    setReplayAccessTokenProvider(async () => "token-after-refresh");
    network.mockImplementation(async () => new Response(null, { status: 201 }));
    await syncOfflineMutations();
    const headers = new Headers(network.mock.calls[0][1]?.headers);
    expect(headers.get("authorization")).toBe("Bearer token-after-refresh");
    expect(headers.get("apikey")).toBe("test-anon-key");
    expect(network.mock.calls[0][1]?.method).toBe("POST");
  });

  it("sends no authorization header when no token can be had", async () => {
    queueWrite("uno");
    setReplayAccessTokenProvider(async () => {
      throw new Error("no session store");
    });
    network.mockImplementation(async () => new Response(null, { status: 201 }));
    await syncOfflineMutations();
    expect(new Headers(network.mock.calls[0][1]?.headers).has("authorization")).toBe(false);
  });

  it("coalesces requests made during a run into one follow-up run that sends only new entries", async () => {
    queueWrite("uno");
    queueWrite("dos");
    const answers: Array<(response: Response) => void> = [];
    network.mockImplementation(() => new Promise<Response>((resolve) => answers.push(resolve)));

    const firstRun = syncOfflineMutations();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    // Requests while the first run waits on the network, and a write queued meanwhile.
    const secondRequest = syncOfflineMutations();
    const thirdRequest = syncOfflineMutations();
    expect(thirdRequest).toBe(secondRequest);
    queueWrite("tres");

    answers[0](new Response(null, { status: 201 }));
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1](new Response(null, { status: 201 }));
    expect(await firstRun).toEqual({ synced: 2, pending: 0 });

    await vi.waitFor(() => expect(answers).toHaveLength(3));
    answers[2](new Response(null, { status: 201 }));
    expect(await secondRequest).toEqual({ synced: 1, pending: 0 });

    expect(sentBodies()).toEqual([
      JSON.stringify({ name: "uno" }),
      JSON.stringify({ name: "dos" }),
      JSON.stringify({ name: "tres" }),
    ]);
    expect(getOfflineMutationQueue()).toEqual([]);
  });

  it("does not resend a rejected entry when a change made by the failing run asks for another replay", async () => {
    queueWrite("uno");
    // Accepting the fifth attempt ends a resend loop, so a fault fails here instead of hanging.
    let calls = 0;
    network.mockImplementation(
      async () => new Response(++calls >= 5 ? null : "rejected", { status: calls >= 5 ? 201 : 400 }),
    );
    // The desktop bridge replays on every queue change while entries are pending.
    const replayOnChange = () => void syncOfflineMutations();
    window.addEventListener(getOfflineMutationQueueChangedEvent(), replayOnChange);
    try {
      await syncOfflineMutations();
      await whenOfflineReplayIdle();
    } finally {
      window.removeEventListener(getOfflineMutationQueueChangedEvent(), replayOnChange);
    }
    expect(network).toHaveBeenCalledTimes(1);
    expect(getOfflineMutationQueue()[0].attempts).toBe(1);
  });

  it("keeps an entry queued during a run in the stored queue", async () => {
    queueWrite("uno");
    let added = false;
    network.mockImplementation(async () => {
      if (!added) {
        added = true;
        queueWrite("durante");
      }
      return new Response(null, { status: 201 });
    });
    await syncOfflineMutations();
    expect(getOfflineMutationQueue().map((entry) => entry.body)).toEqual([JSON.stringify({ name: "durante" })]);
    expect(changes).toBeGreaterThanOrEqual(3);
  });

  it.each([
    { name: "missing", stored: null },
    { name: "not JSON", stored: "{oops" },
    { name: "not an array", stored: '{"a":1}' },
  ])("reads a $name stored queue as empty", ({ stored }) => {
    if (stored !== null) window.localStorage.setItem("tallyvine:offline-mutation-queue:v1", stored);
    expect(getOfflineMutationQueue()).toEqual([]);
  });
});
