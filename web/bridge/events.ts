// Shell events in the page: the listeners the page registered, and the calls
// that register them with the shell, remove them and emit events. The shell
// delivers an event by evaluating the dispatch function in the page, which
// calls each listener of that event with a frozen {event, id, payload}.
import type { Builtins } from "./builtins";
import type { Invoke } from "./channel";
import type { ShellApi, ShellEventHandler, Unlisten } from "./types";

export interface Events {
  listen: ShellApi["listen"];
  emit: ShellApi["emit"];
  emitTo: ShellApi["emitTo"];
  /** Calls the page's listeners of `event`; a listener that throws is reported and the others still run. */
  dispatch(event: string, payload: unknown): void;
}

interface Entry {
  event: string;
  handler: ShellEventHandler;
}

export function createEvents(invoke: Invoke, builtins: Builtins): Events {
  const { apply, create, freeze, keys, record, Promise: OwnPromise, TypeError: OwnTypeError } = builtins;
  const { String: OwnString, consoleError } = builtins;
  // Listener id (as text) to its entry; a record without prototype.
  const handlers: Record<string, Entry | undefined> = create(null);

  // A listener stops locally at once; telling the shell is best effort, since
  // the page may be going away.
  const unlisten = (id: unknown): Promise<void> => {
    const slot = OwnString(id);
    if (!(slot in handlers)) return OwnPromise.resolve();
    delete handlers[slot];
    return invoke("event.unlisten", record({ id })).then(
      () => undefined,
      () => undefined,
    );
  };
  const listen = async (event: string, handler: ShellEventHandler): Promise<Unlisten> => {
    if (typeof handler !== "function") throw new OwnTypeError("the handler must be a function");
    const id = await invoke("event.listen", record({ event: OwnString(event) }));
    handlers[OwnString(id)] = record({ event: OwnString(event), handler });
    return () => unlisten(id);
  };
  const emit = (event: string, payload?: unknown) =>
    invoke(
      "event.emit",
      record({ event: OwnString(event), payload: payload === undefined ? null : payload }),
    ) as Promise<void>;
  const emitTo = (to: string, event: string, payload?: unknown) =>
    invoke(
      "event.emit_to",
      record({ target: OwnString(to), event: OwnString(event), payload: payload === undefined ? null : payload }),
    ) as Promise<void>;
  const dispatch = (event: string, payload: unknown) => {
    const ids = keys(handlers);
    for (let i = 0; i < ids.length; i++) {
      const id = ids[i];
      const entry = handlers[id];
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler(freeze(record({ event, id: +id, payload })));
      } catch (error) {
        apply(consoleError, console, [error]);
      }
    }
  };
  return record({ listen, emit, emitTo, dispatch });
}
