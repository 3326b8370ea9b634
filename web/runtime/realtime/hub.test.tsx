import { render, screen, act } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { RealtimeHub, loadRealtimeMessageRules, type RealtimeStatus } from "./hub";
import { RealtimeAppProvider, loadRealtimeHub, useRealtime } from "./RealtimeAppProvider";

class FakeEventSource {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSED = 2;
  static instances: FakeEventSource[] = [];

  readyState = FakeEventSource.CONNECTING;
  onopen: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  closed = false;

  constructor(
    readonly url: string,
    readonly init?: EventSourceInit,
  ) {
    FakeEventSource.instances.push(this);
  }

  close() {
    this.closed = true;
    this.readyState = FakeEventSource.CLOSED;
  }

  open() {
    this.readyState = FakeEventSource.OPEN;
    this.onopen?.(new Event("open"));
  }

  send(message: unknown) {
    const data = typeof message === "string" ? message : JSON.stringify(message);
    this.onmessage?.(new MessageEvent("message", { data }));
  }

  fail(readyState = FakeEventSource.CLOSED) {
    this.readyState = readyState;
    this.onerror?.(new Event("error"));
  }

  query() {
    return new URL(this.url).searchParams;
  }
}

const NOW = Date.parse("2026-05-04T12:00:00.000Z");
const streams = FakeEventSource.instances;
const latest = () => streams[streams.length - 1];

let statuses: RealtimeStatus[];
let hub: RealtimeHub;

function newHub() {
  statuses = [];
  return new RealtimeHub({ onStatus: (status) => statuses.push(status), origin: () => "http://127.0.0.1:17610" });
}

beforeAll(async () => {
  await loadRealtimeMessageRules();
});

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  streams.length = 0;
  vi.stubGlobal("EventSource", FakeEventSource);
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  hub = newHub();
});

afterEach(() => {
  hub.disconnect();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("RealtimeHub", () => {
  it("opens one stream for two registrations within 25 ms and closes it when the last one leaves", () => {
    hub.register("a", ["orders"], () => {});
    vi.advanceTimersByTime(10);
    hub.register("b", ["stock", "orders"], () => {});
    vi.advanceTimersByTime(24);
    expect(streams).toHaveLength(0);
    vi.advanceTimersByTime(1);

    expect(streams).toHaveLength(1);
    const stream = latest();
    expect(stream.url.startsWith("http://127.0.0.1:17610/api/realtime?")).toBe(true);
    expect(stream.init).toEqual({ withCredentials: false });
    expect(stream.query().getAll("channel")).toEqual(["orders", "stock"]);
    expect(statuses).toEqual(["connecting"]);
    stream.open();
    expect(hub.getStatus()).toBe("connected");

    hub.unregister("a");
    hub.unregister("b");
    expect(stream.closed).toBe(true);
    expect(hub.getStatus()).toBe("disconnected");
    vi.advanceTimersByTime(100_000);
    expect(streams).toHaveLength(1);
  });

  it("resumes a channel with a cursor from it and a channel without one from the replay time", () => {
    const received: string[] = [];
    hub.register("a", ["orders", "stock"], (message) => received.push(message.id));
    vi.advanceTimersByTime(25);
    const firstConnectAt = NOW + 25;
    expect(latest().query().get("last_ack_orders")).toBe(String(firstConnectAt));
    latest().open();
    latest().send({ id: "c-17", data: { n: 1 }, event: "insert", channel: "orders" });
    expect(received).toEqual(["c-17"]);

    vi.advanceTimersByTime(5_000);
    hub.register("b", ["stock"], () => {});
    vi.advanceTimersByTime(25);
    const query = latest().query();
    expect(query.get("last_ack_orders")).toBe("c-17");
    // The replay time stays the one first used, not the time of the reconnect.
    expect(query.get("last_ack_stock")).toBe(String(firstConnectAt));
  });

  it("encodes channel names in the parameter names and values", () => {
    hub.register("a", ["negocio:7/ventas"], () => {});
    vi.advanceTimersByTime(25);
    expect(latest().url).toContain("channel=negocio%3A7%2Fventas&last_ack_negocio%253A7%252Fventas=");
    expect(latest().query().get("last_ack_negocio%3A7%2Fventas")).toBe(String(NOW + 25));
  });

  it("stores the cursor of a data message for a channel nobody subscribed to, without delivering it", () => {
    const callback = vi.fn();
    hub.register("a", ["orders"], callback);
    vi.advanceTimersByTime(25);
    latest().open();
    latest().send({ id: "x-9", data: null, event: "update", channel: "invoices" });
    expect(callback).not.toHaveBeenCalled();

    hub.register("b", ["invoices"], () => {});
    vi.advanceTimersByTime(25);
    expect(latest().query().get("last_ack_invoices")).toBe("x-9");
  });

  it("stores the cursor a connected message carries and delivers no control message", () => {
    const callback = vi.fn();
    hub.register("a", ["orders"], callback);
    vi.advanceTimersByTime(25);
    latest().open();
    latest().send({ type: "connected", channel: "orders", cursor: "c-3" });
    latest().send({ type: "ping", timestamp: NOW });
    latest().send({ type: "error", error: "x" });
    latest().send({ type: "disconnected", channels: ["orders"] });
    expect(callback).not.toHaveBeenCalled();

    hub.register("b", ["orders"], () => {});
    vi.advanceTimersByTime(25);
    expect(latest().query().get("last_ack_orders")).toBe("c-3");
  });

  it("reconnects on a reconnect message, replaying from its time stamp", () => {
    hub.register("a", ["orders"], () => {});
    vi.advanceTimersByTime(25);
    const first = latest();
    first.open();
    first.send({ type: "reconnect", timestamp: NOW - 60_000 });
    expect(first.closed).toBe(true);
    expect(streams).toHaveLength(2);
    expect(latest().query().get("last_ack_orders")).toBe(String(NOW - 60_000));
  });

  it("waits 1 s, 2 s and 3 s after failures, then refuses with an error status", () => {
    hub.register("a", ["orders"], () => {});
    vi.advanceTimersByTime(25);
    for (const wait of [1000, 2000, 3000]) {
      const count = streams.length;
      latest().fail();
      expect(hub.getStatus()).toBe("disconnected");
      vi.advanceTimersByTime(wait - 1);
      expect(streams).toHaveLength(count);
      vi.advanceTimersByTime(1);
      if (wait < 3000) expect(streams).toHaveLength(count + 1);
    }
    expect(streams).toHaveLength(3);
    expect(console.error).toHaveBeenCalledWith("Max reconnection attempts reached.");
    expect(hub.getStatus()).toBe("error");
    expect(console.warn).toHaveBeenCalledWith("Connection closed, reconnecting...");
  });

  it("starts counting failures again after a successful open", () => {
    hub.register("a", ["orders"], () => {});
    vi.advanceTimersByTime(25);
    latest().fail();
    vi.advanceTimersByTime(1000);
    latest().open();
    latest().fail();
    const count = streams.length;
    vi.advanceTimersByTime(1000);
    expect(streams).toHaveLength(count + 1);
  });

  it("lets the browser reconnect a stream by itself, and ignores errors of a replaced stream", () => {
    hub.register("a", ["orders"], () => {});
    vi.advanceTimersByTime(25);
    const first = latest();
    first.open();
    first.fail(FakeEventSource.CONNECTING);
    expect(hub.getStatus()).toBe("connected");

    hub.register("b", ["stock"], () => {});
    vi.advanceTimersByTime(25);
    first.fail();
    vi.advanceTimersByTime(20_000);
    expect(streams).toHaveLength(2);
  });

  it("reconnects after 75 s without a message", () => {
    hub.register("a", ["orders"], () => {});
    vi.advanceTimersByTime(25);
    latest().open();
    vi.advanceTimersByTime(70_000);
    latest().send({ type: "ping", timestamp: NOW });
    vi.advanceTimersByTime(74_999);
    expect(streams).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(console.warn).toHaveBeenCalledWith("Connection timed out, reconnecting...");
    expect(streams).toHaveLength(2);
  });

  it("logs and ignores a message that is not JSON", () => {
    const callback = vi.fn();
    hub.register("a", ["orders"], callback);
    vi.advanceTimersByTime(25);
    latest().open();
    latest().send("{not json");
    expect(console.error).toHaveBeenCalledWith("Error parsing message:", expect.any(SyntaxError));
    latest().send({ id: "1", data: 1, event: "insert", channel: "orders" });
    expect(callback).toHaveBeenCalledTimes(1);
  });

  it("sets the error status when the stream cannot be opened", () => {
    vi.stubGlobal(
      "EventSource",
      class {
        constructor() {
          throw new Error("blocked");
        }
      },
    );
    hub.register("a", ["orders"], () => {});
    vi.advanceTimersByTime(25);
    expect(hub.getStatus()).toBe("error");
  });
});

function Subscriber({ channel, keyName = "panel" }: { channel: string; keyName?: string }) {
  const { status, register, unregister } = useRealtime();
  useEffect(() => {
    register(keyName, [channel], () => {});
    return () => unregister(keyName);
  }, [channel, keyName, register, unregister]);
  return <p role="status">{status}</p>;
}

describe("RealtimeAppProvider", () => {
  // Runs first, while the connection logic is not loaded yet: the provider loads it
  // with the first call and replays what was asked meanwhile, in order.
  it("loads the connection logic with the first subscriber and then connects it", async () => {
    render(
      <RealtimeAppProvider>
        <Subscriber channel="orders" />
        <Subscriber channel="stock" keyName="stock-panel" />
      </RealtimeAppProvider>,
    );
    expect(screen.getAllByRole("status")[0].textContent).toBe("disconnected");
    await act(async () => {
      await loadRealtimeHub();
    });
    act(() => vi.advanceTimersByTime(25));
    expect(streams).toHaveLength(1);
    expect(latest().query().getAll("channel")).toEqual(["orders", "stock"]);
    expect(screen.getAllByRole("status")[0].textContent).toBe("connecting");
  });

  it("shares its stream with subscribers and shows its status to them", () => {
    const view = render(
      <RealtimeAppProvider>
        <Subscriber channel="orders" />
      </RealtimeAppProvider>,
    );
    expect(screen.getByRole("status").textContent).toBe("disconnected");
    act(() => vi.advanceTimersByTime(25));
    expect(screen.getByRole("status").textContent).toBe("connecting");
    act(() => latest().open());
    expect(screen.getByRole("status").textContent).toBe("connected");
    view.unmount();
    expect(latest().closed).toBe(true);
  });

  it("opens no stream while nobody subscribes", () => {
    render(
      <RealtimeAppProvider>
        <p>Página</p>
      </RealtimeAppProvider>,
    );
    vi.advanceTimersByTime(100_000);
    expect(streams).toHaveLength(0);
  });
});
