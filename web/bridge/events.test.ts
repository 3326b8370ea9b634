// Listener bookkeeping in the page: what listen, unlisten, emit and emitTo ask
// of the shell, and which listeners a delivery reaches.
import { describe, expect, it, vi } from "vitest";
import { captureBuiltins } from "./builtins";
import { createEvents } from "./events";
import type { ShellEvent } from "./types";

/** Events over a stand-in invoke that numbers listeners from 1 and logs every call. */
function setup(refuse: string[] = []) {
  let next = 0;
  const invoke = vi.fn(async (name: string, _args?: unknown) => {
    if (refuse.includes(name)) throw new Error(`refused: ${name}`);
    return name === "event.listen" ? ++next : null;
  });
  const events = createEvents(invoke, captureBuiltins());
  /** The calls made so far, with their arguments as plain records. */
  const log = () => invoke.mock.calls.map(([name, args]) => [name, { ...(args as object) }]);
  return { invoke, events, log };
}

describe("listeners", () => {
  it("registers with the shell and delivers its event only, as a frozen record", async () => {
    const { events, log } = setup();
    const got: ShellEvent[] = [];
    await events.listen("tv-a", (event) => got.push(event));
    events.dispatch("tv-a", { n: 1 });
    events.dispatch("tv-b", "not this one");
    expect(log()).toEqual([["event.listen", { event: "tv-a" }]]);
    expect(got).toEqual([{ event: "tv-a", id: 1, payload: { n: 1 } }]);
    expect(Object.isFrozen(got[0])).toBe(true);
  });

  it.each([
    {
      name: "two listeners of one event both hear it",
      listen: ["tv-a", "tv-a"],
      stop: [],
      dispatch: "tv-a",
      heard: [1, 2],
      calls: ["event.listen", "event.listen"],
    },
    {
      name: "a stopped listener hears nothing, the other still does",
      listen: ["tv-a", "tv-a"],
      stop: [0],
      dispatch: "tv-a",
      heard: [2],
      calls: ["event.listen", "event.listen", "event.unlisten 1"],
    },
    {
      name: "stopping twice tells the shell once",
      listen: ["tv-a"],
      stop: [0, 0],
      dispatch: "tv-a",
      heard: [],
      calls: ["event.listen", "event.unlisten 1"],
    },
    {
      name: "listeners of other events are not reached",
      listen: ["tv-a", "tv-b"],
      stop: [],
      dispatch: "tv-b",
      heard: [2],
      calls: ["event.listen", "event.listen"],
    },
  ])("$name", async ({ listen, stop, dispatch, heard, calls }) => {
    const { events, invoke } = setup();
    const got: number[] = [];
    const stops = [];
    for (const event of listen) stops.push(await events.listen(event, ({ id }) => got.push(id)));
    for (const index of stop) await expect(stops[index]()).resolves.toBeUndefined();
    events.dispatch(dispatch, null);
    expect(got).toEqual(heard);
    expect(
      invoke.mock.calls.map(([name, args]) =>
        name === "event.unlisten" ? `${name} ${(args as { id: number }).id}` : name,
      ),
    ).toEqual(calls);
  });

  it("stops at once in the page even when the shell refuses to hear of it", async () => {
    const { events } = setup(["event.unlisten"]);
    const handler = vi.fn();
    const stop = await events.listen("tv-a", handler);
    await expect(stop()).resolves.toBeUndefined();
    events.dispatch("tv-a", 1);
    expect(handler).not.toHaveBeenCalled();
  });

  it("keeps no listener the shell refused to register", async () => {
    const { events } = setup(["event.listen"]);
    const handler = vi.fn();
    await expect(events.listen("tv-a", handler)).rejects.toThrow("refused: event.listen");
    events.dispatch("tv-a", 1);
    expect(handler).not.toHaveBeenCalled();
  });

  it("refuses a handler that is not a function without asking the shell", async () => {
    const { events, invoke } = setup();
    await expect(events.listen("tv-a", "alert(1)" as never)).rejects.toThrow(TypeError);
    expect(invoke).not.toHaveBeenCalled();
  });

  it("reports a listener that throws and still calls the others", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { events } = setup();
    const after = vi.fn();
    await events.listen("tv-a", () => {
      throw new Error("listener fault");
    });
    await events.listen("tv-a", after);
    events.dispatch("tv-a", 1);
    expect(after).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith(new Error("listener fault"));
  });
});

describe("emitting", () => {
  it.each([
    {
      name: "emit with a payload",
      call: (e: Events) => e.emit("tv-a", { n: 1 }),
      sent: ["event.emit", { event: "tv-a", payload: { n: 1 } }],
    },
    {
      name: "emit without a payload",
      call: (e: Events) => e.emit("tv-a"),
      sent: ["event.emit", { event: "tv-a", payload: null }],
    },
    {
      name: "emitTo a window",
      call: (e: Events) => e.emitTo("main", "tv-a", "two"),
      sent: ["event.emit_to", { target: "main", event: "tv-a", payload: "two" }],
    },
    {
      name: "emitTo without a payload",
      call: (e: Events) => e.emitTo("main", "tv-a"),
      sent: ["event.emit_to", { target: "main", event: "tv-a", payload: null }],
    },
  ])("$name", async ({ call, sent }) => {
    const { events, log } = setup();
    await call(events);
    expect(log()).toEqual([sent]);
  });
});

type Events = ReturnType<typeof createEvents>;
