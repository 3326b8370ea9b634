// The page API, `window.__TALLYVINE__`, in the page's own world: invoke, listen,
// emit and emitTo, frozen, on a property the page cannot replace, and beside it
// the dispatch function through which the shell delivers events. Pages of any
// other origin get no API at all.
import { captureBuiltins } from "./builtins";
import { createInvoke, type PageWindow } from "./channel";
import { createEvents } from "./events";
import { DISPATCH_GLOBAL, PAGE_API_GLOBAL, type PageApiConfig, type ShellApi } from "./types";

export function installPageApi(win: PageWindow, config: PageApiConfig): void {
  if ((win as unknown as Record<string, unknown>)[PAGE_API_GLOBAL] || !config.origins.includes(win.location.origin))
    return;
  const builtins = captureBuiltins();
  const { define, freeze, record } = builtins;
  const invoke = createInvoke(win, builtins);
  const { listen, emit, emitTo, dispatch } = createEvents(invoke, builtins);
  const api: ShellApi = freeze(record({ invoke, listen, emit, emitTo }));
  define(win, PAGE_API_GLOBAL, record({ value: api, enumerable: false, configurable: false, writable: false }));
  define(win, DISPATCH_GLOBAL, record({ value: dispatch, enumerable: false, configurable: false, writable: false }));
}
