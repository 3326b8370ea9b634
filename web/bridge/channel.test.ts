// The channel end to end inside one test: the page half posts to a stand-in
// window, which delivers the message the way the engine does (a structured
// clone, with the window as source, its origin and the transferred port), the
// isolated bridge takes it up and passes it to a stand-in for the shell's
// message handler, and the reply travels back on a real MessagePort.
import { MessageChannel as NodeMessageChannel } from "node:worker_threads";
import { afterEach, describe, expect, it, vi } from "vitest";
import { captureBuiltins } from "./builtins";
import { createInvoke, installBridge, type BridgeWindow, type MessageHandler, type PageWindow } from "./channel";
import { installPageApi } from "./page-api";
import type { BridgeConfig, ShellApi, ShellMessage } from "./types";

const ORIGIN = "http://127.0.0.1:17600";

type Listener = (event: MessageEvent) => void;

/** A stand-in for the shell's message handler; each call waits until the test answers it. */
function fakeShell() {
  const calls: Array<{ message: ShellMessage; answer: (text: string) => void; fail: (error: unknown) => void }> = [];
  const handler: MessageHandler = {
    postMessage: vi.fn(
      (message: ShellMessage) =>
        new Promise<unknown>((resolve, reject) => {
          calls.push({ message, answer: resolve, fail: reject });
        }),
    ),
  };
  return { handler, calls };
}

/** The window both halves run in, with the bridge installed as the shell installs it. */
function setup(overrides: Partial<BridgeConfig> = {}, origin = ORIGIN) {
  const shell = fakeShell();
  const listeners: Listener[] = [];
  const ports: NodeMessageChannel["port1"][] = [];
  const win = {
    location: { origin },
    MessageChannel: NodeMessageChannel as unknown as typeof MessageChannel,
    webkit: { messageHandlers: { tallyvine: shell.handler } },
    addEventListener: (_type: string, listener: Listener) => void listeners.push(listener),
    postMessage(message: unknown, targetOrigin: string, transfer: unknown[] = []) {
      const data = structuredClone(message);
      if (targetOrigin !== origin) return;
      for (const port of transfer) ports.push(port as NodeMessageChannel["port1"]);
      setTimeout(() => deliver({ data, source: win, origin, ports: transfer }), 0);
    },
  };
  const deliver = (event: { data: unknown; source: unknown; origin: string; ports: unknown[] }) => {
    for (const listener of listeners) listener(event as unknown as MessageEvent);
  };
  const config: BridgeConfig = {
    origins: [ORIGIN],
    key: "k3y",
    handler: "tallyvine",
    limits: { "fs.write_file": 64 },
    defaultLimit: 32,
    maxInFlight: 2,
    ...overrides,
  };
  installBridge(win as unknown as BridgeWindow, config);
  const invoke = createInvoke(win as unknown as PageWindow, captureBuiltins());
  opened.push(ports);
  return { win, shell, listeners, invoke, deliver, ports };
}

// Ports left open keep the test process alive; each test closes what it opened.
const opened: NodeMessageChannel["port1"][][] = [];
afterEach(() => {
  for (const ports of opened.splice(0)) for (const port of ports) port.close();
});

/** Waits until the shell has received `count` calls. */
async function calls(shell: ReturnType<typeof fakeShell>, count: number) {
  await vi.waitFor(() => expect(shell.calls.length).toBe(count));
  return shell.calls;
}

describe("call encoding", () => {
  it.each([
    { name: "no arguments", call: ["app.version"], args: "{}" },
    {
      name: "a record",
      call: ["opener.open_url", { url: "mailto:a@b.example" }],
      args: '{"url":"mailto:a@b.example"}',
    },
    { name: "null", call: ["app.version", null], args: "null" },
    { name: "a name that is not text", call: [7, { a: [1, "x"] }], sent: "7", args: '{"a":[1,"x"]}' },
  ])("passes the call with the key and the origin: $name", async ({ call, sent, args }) => {
    const { shell, invoke } = setup();
    const result = invoke(...(call as [string, unknown]));
    const [first] = await calls(shell, 1);
    expect(first.message).toEqual({ key: "k3y", origin: ORIGIN, name: sent ?? call[0], args });
    first.answer('{"ok":true,"value":1}');
    await expect(result).resolves.toBe(1);
  });

  it.each([
    { name: "a value", reply: '{"ok":true,"value":{"a":[1]}}', resolves: { a: [1] } },
    { name: "no value", reply: '{"ok":true}', resolves: null },
    {
      name: "a refusal",
      reply: '{"ok":false,"error":"refused: app.version is not granted"}',
      rejects: "refused: app.version is not granted",
    },
    { name: "a refusal without text", reply: '{"ok":false}', rejects: "the shell refused app.version" },
    { name: "an unreadable reply", reply: "{ok", rejects: "the shell sent an unreadable reply to app.version" },
  ])("settles with the shell's reply: $name", async ({ reply, resolves, rejects }) => {
    const { shell, invoke } = setup();
    const result = invoke("app.version");
    (await calls(shell, 1))[0].answer(reply);
    if (rejects) await expect(result).rejects.toThrow(rejects);
    else await expect(result).resolves.toEqual(resolves);
  });

  it("passes on the message handler's own failure", async () => {
    const { shell, invoke } = setup();
    const result = invoke("app.version");
    (await calls(shell, 1))[0].fail(new Error("the web process went away"));
    await expect(result).rejects.toThrow("the web process went away");
  });

  it.each([
    { name: "arguments that cannot be cloned", args: { f: () => 1 }, rejects: /clone/i },
    { name: "arguments that are not JSON", args: { n: 1n }, rejects: "the arguments of x cannot be sent to the shell" },
  ])("refuses $name without reaching the shell", async ({ args, rejects }) => {
    const { shell, invoke } = setup();
    await expect(invoke("x", args)).rejects.toThrow(rejects);
    expect(shell.handler.postMessage).not.toHaveBeenCalled();
  });
});

describe("refusals", () => {
  // Messages that are not this document's own calls are dropped without an
  // answer; the shell never hears of them.
  it.each([
    {
      name: "from another window",
      source: {},
      origin: ORIGIN,
      data: { tallyvine: "call-v1", name: "app.version", args: {} },
    },
    {
      name: "from no window",
      source: null,
      origin: ORIGIN,
      data: { tallyvine: "call-v1", name: "app.version", args: {} },
    },
    {
      name: "with another port",
      source: "self",
      origin: "http://127.0.0.1:17601",
      data: { tallyvine: "call-v1", name: "app.version", args: {} },
    },
    {
      name: "with another host",
      source: "self",
      origin: "http://localhost:17600",
      data: { tallyvine: "call-v1", name: "app.version", args: {} },
    },
    { name: "not a call", source: "self", origin: ORIGIN, data: { name: "app.version", args: {} } },
    {
      name: "another version of a call",
      source: "self",
      origin: ORIGIN,
      data: { tallyvine: "call-v2", name: "app.version" },
    },
    { name: "text", source: "self", origin: ORIGIN, data: "call-v1" },
  ])("drops a message $name", async ({ source, origin, data }) => {
    const { win, shell, deliver } = setup();
    const channel = new NodeMessageChannel();
    const received: unknown[] = [];
    channel.port1.on("message", (message) => received.push(message));
    deliver({ data, source: source === "self" ? win : source, origin, ports: [channel.port2] });
    // An answer would come before this marker, and a bridge that answered
    // would have closed the port, so the marker would not come at all.
    channel.port2.postMessage("marker");
    await vi.waitFor(() => expect(received).toContain("marker"));
    channel.port1.close();
    expect(received).toEqual(["marker"]);
    expect(shell.handler.postMessage).not.toHaveBeenCalled();
  });

  it("drops a call without a reply port", async () => {
    const { win, shell, deliver } = setup();
    deliver({ data: { tallyvine: "call-v1", name: "app.version", args: {} }, source: win, origin: ORIGIN, ports: [] });
    expect(shell.handler.postMessage).not.toHaveBeenCalled();
  });

  it.each([
    { name: "a call within the default limit", call: "app.version", text: "a".repeat(24), refused: false },
    { name: "a call beyond the default limit", call: "app.version", text: "a".repeat(25), refused: true },
    { name: "a call within its own limit", call: "fs.write_file", text: "a".repeat(56), refused: false },
    { name: "a call beyond its own limit", call: "fs.write_file", text: "a".repeat(57), refused: true },
    { name: "a name from Object.prototype", call: "toString", text: "a".repeat(25), refused: true },
  ])("caps the argument text: $name", async ({ call, text, refused }) => {
    // {"t":"…"} is 8 characters around the text.
    const { shell, invoke } = setup();
    const result = invoke(call, { t: text });
    if (refused) {
      await expect(result).rejects.toThrow(`refused: the call to ${call} is too large`);
      expect(shell.handler.postMessage).not.toHaveBeenCalled();
    } else {
      (await calls(shell, 1))[0].answer('{"ok":true}');
      await expect(result).resolves.toBeNull();
    }
  });

  it("refuses calls beyond the most in flight, and takes calls again as they finish", async () => {
    const { shell, invoke } = setup({ maxInFlight: 2 });
    const first = invoke("a");
    const second = invoke("b");
    await calls(shell, 2);
    await expect(invoke("c")).rejects.toThrow("refused: too many calls to the shell at once");
    shell.calls[0].answer('{"ok":true,"value":"a"}');
    await expect(first).resolves.toBe("a");
    const fourth = invoke("d");
    (await calls(shell, 3))[2].answer('{"ok":true,"value":"d"}');
    await expect(fourth).resolves.toBe("d");
    // A failed call frees its place too.
    shell.calls[1].fail(new Error("gone"));
    await expect(second).rejects.toThrow("gone");
    const fifth = invoke("e");
    const sixth = invoke("f");
    (await calls(shell, 5)).slice(3).forEach((call) => call.answer('{"ok":true}'));
    await expect(Promise.all([fifth, sixth])).resolves.toEqual([null, null]);
  });

  it.each([
    { name: "another port of a trusted host", origin: "http://127.0.0.1:17601", handler: true },
    { name: "an untrusted origin", origin: "https://evil.example", handler: true },
    { name: "no message handler in its world", origin: ORIGIN, handler: false },
  ])("stays out of a window with $name", ({ origin, handler }) => {
    const addEventListener = vi.fn();
    const win = {
      location: { origin },
      webkit: { messageHandlers: handler ? { tallyvine: fakeShell().handler } : {} },
      addEventListener,
    };
    installBridge(win, {
      origins: [ORIGIN],
      key: "k",
      handler: "tallyvine",
      limits: {},
      defaultLimit: 1,
      maxInFlight: 1,
    });
    expect(addEventListener).not.toHaveBeenCalled();
  });
});

describe("page API", () => {
  function pageWindow(origin: string) {
    return {
      location: { origin },
      MessageChannel: NodeMessageChannel as unknown as typeof MessageChannel,
      postMessage: vi.fn(),
    } as PageWindow & { __TALLYVINE__?: ShellApi; __TALLYVINE_DISPATCH__?: unknown };
  }

  it.each([
    { name: "a trusted origin", origin: ORIGIN, installed: true },
    { name: "another port of a trusted host", origin: "http://127.0.0.1:17601", installed: false },
    { name: "an untrusted origin", origin: "https://evil.example", installed: false },
  ])("is installed for $name only", ({ origin, installed }) => {
    const win = pageWindow(origin);
    installPageApi(win, { origins: [ORIGIN] });
    expect(win.__TALLYVINE__ !== undefined).toBe(installed);
    expect(typeof win.__TALLYVINE_DISPATCH__ === "function").toBe(installed);
  });

  it("is frozen, cannot be replaced and is installed once", () => {
    const win = pageWindow(ORIGIN);
    installPageApi(win, { origins: [ORIGIN] });
    const api = win.__TALLYVINE__!;
    expect(Object.keys(api).sort()).toEqual(["emit", "emitTo", "invoke", "listen"]);
    expect(Object.isFrozen(api)).toBe(true);
    expect(Object.getPrototypeOf(api)).toBeNull();
    expect(() => {
      win.__TALLYVINE__ = undefined;
    }).toThrow(TypeError);
    installPageApi(win, { origins: [ORIGIN] });
    expect(win.__TALLYVINE__).toBe(api);
  });

  it("posts its calls to its own origin with a port, in a record without prototype", async () => {
    const win = pageWindow(ORIGIN);
    installPageApi(win, { origins: [ORIGIN] });
    void win.__TALLYVINE__!.invoke("app.version").catch(() => undefined);
    const [message, targetOrigin, transfer] = vi.mocked(win.postMessage).mock.calls[0] as [
      object,
      string,
      NodeMessageChannel["port1"][],
    ];
    expect(targetOrigin).toBe(ORIGIN);
    expect(Object.getPrototypeOf(message)).toBeNull();
    expect({ ...message }).toEqual({ tallyvine: "call-v1", name: "app.version", args: {} });
    expect(transfer).toHaveLength(1);
    transfer[0].close();
  });
});
