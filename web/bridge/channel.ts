// The channel from a page to the shell, in two halves.
//
// The page half runs in the page's own world and holds no key: a call is a
// message to this same document, carrying the call's name and arguments, with a
// port for the reply. Only the isolated bridge takes it up.
//
// The isolated bridge runs in a script world of its own, so the page's scripts
// cannot see its variables, its built-ins or the shell's message handler,
// whatever they do to their own. It accepts a call only from its own window and
// its exact origin, caps the argument text of each call and the calls waiting at
// once, and hands the call with the key to the shell's message handler; the
// shell's answer goes back on the call's port.
import type { Builtins } from "./builtins";
import { CALL_TAG, type BridgeConfig, type CallMessage, type Reply, type ShellMessage } from "./types";

export type Invoke = (name: string, args?: unknown) => Promise<unknown>;

/** The parts of the page's window that the page half uses. */
export interface PageWindow {
  readonly location: { readonly origin: string };
  postMessage(message: unknown, targetOrigin: string, transfer?: Transferable[]): void;
  readonly MessageChannel: typeof MessageChannel;
}

/**
 * The page half: `invoke(name, args)` posts the call to the page's own window
 * and settles with the reply that comes back on the call's port. The window's
 * postMessage and MessageChannel are taken now, at document start.
 */
export function createInvoke(win: PageWindow, builtins: Builtins): Invoke {
  const { apply, record, Promise: OwnPromise, Error: OwnError, String: OwnString } = builtins;
  const target = win;
  const post = win.postMessage;
  const Channel = win.MessageChannel;
  const origin = win.location.origin;
  return (name, args) =>
    new OwnPromise((resolve, reject) => {
      const channel = new Channel();
      const port = channel.port1;
      port.onmessage = (event: MessageEvent) => {
        port.close();
        const reply = event.data;
        if (reply && reply.ok === true) resolve(reply.value === undefined ? null : reply.value);
        else
          reject(
            new OwnError(
              reply && typeof reply.error === "string" ? reply.error : "the shell refused " + OwnString(name),
            ),
          );
      };
      try {
        const call: CallMessage = record({
          tallyvine: CALL_TAG,
          name: OwnString(name),
          args: args === undefined ? record({}) : args,
        });
        apply(post, target, [call, origin, [channel.port2]]);
      } catch (error) {
        port.close();
        reject(error);
      }
    });
}

/** The shell's script message handler as the isolated bridge sees it: it answers with JSON text. */
export interface MessageHandler {
  postMessage(message: ShellMessage): Promise<unknown>;
}

/** The parts of the window that the isolated bridge uses. */
export interface BridgeWindow {
  readonly location: { readonly origin: string };
  readonly webkit?: { readonly messageHandlers?: Record<string, MessageHandler | undefined> };
  addEventListener(type: "message", listener: (event: MessageEvent) => void): void;
}

/**
 * The isolated bridge. It does nothing unless the window's origin is exactly a
 * trusted one (the engine injects it by scheme and host, ignoring the port) and
 * the shell's handler is present in its world.
 */
export function installBridge(win: BridgeWindow, config: BridgeConfig): void {
  const origin = win.location.origin;
  if (!config.origins.includes(origin)) return;
  const handlers = win.webkit && win.webkit.messageHandlers;
  const shell = handlers && handlers[config.handler];
  if (!shell) return;
  const { key, limits, defaultLimit, maxInFlight } = config;
  let inFlight = 0;
  win.addEventListener("message", (event) => {
    // Only this document's own scripts may call: a message from a frame, or
    // from another window holding a reference to this one, is not a call.
    if (event.source !== win || event.origin !== origin) return;
    const data = event.data;
    if (!data || typeof data !== "object" || data.tallyvine !== CALL_TAG) return;
    const port = event.ports && event.ports[0];
    if (!port) return;
    const answer = (reply: Reply) => {
      try {
        port.postMessage(reply);
      } catch {
        port.postMessage({ ok: false, error: "the shell's reply cannot be passed to the page" } satisfies Reply);
      }
      port.close();
    };
    const name: string = typeof data.name === "string" ? data.name : "";
    let args: string | undefined;
    try {
      args = JSON.stringify(data.args === undefined ? {} : data.args);
    } catch {
      return answer({ ok: false, error: "the arguments of " + name + " cannot be sent to the shell" });
    }
    const limit = Object.prototype.hasOwnProperty.call(limits, name) ? limits[name] : defaultLimit;
    if (typeof args !== "string" || args.length > limit)
      return answer({ ok: false, error: "refused: the call to " + name + " is too large" });
    if (inFlight >= maxInFlight) return answer({ ok: false, error: "refused: too many calls to the shell at once" });
    inFlight++;
    shell.postMessage({ key, origin, name, args }).then(
      (text) => {
        inFlight--;
        let reply: Reply;
        try {
          reply = JSON.parse(text as string);
        } catch {
          reply = { ok: false, error: "the shell sent an unreadable reply to " + name };
        }
        answer(reply);
      },
      (error) => {
        inFlight--;
        answer({ ok: false, error: String((error && error.message) || error) });
      },
    );
  });
}
