// The built-ins the page API works with, captured when the shell injects it at
// document start, before any page script runs. A page may later replace
// Object.create, Promise or a getter on Object.prototype; the API keeps using
// what it captured, and what it builds has no prototype, so nothing the page
// planted sees its records go by.
//
// The code that uses them loops by index and never spreads or iterates an
// array: iteration goes through Array.prototype, which the page owns.

export interface Builtins {
  readonly apply: typeof Reflect.apply;
  readonly create: typeof Object.create;
  readonly freeze: typeof Object.freeze;
  readonly define: typeof Object.defineProperty;
  readonly keys: typeof Object.keys;
  readonly Promise: PromiseConstructor;
  readonly Error: ErrorConstructor;
  readonly TypeError: TypeErrorConstructor;
  readonly String: StringConstructor;
  readonly consoleError: typeof console.error;
  /** A record with no prototype holding the own enumerable fields of `fields`. */
  record<T extends object>(fields: T): T;
}

export function captureBuiltins(): Builtins {
  const create = Object.create;
  const keys = Object.keys;
  const record = <T extends object>(fields: T): T => {
    const out = create(null) as Record<string, unknown>;
    const names = keys(fields);
    for (let i = 0; i < names.length; i++) out[names[i]] = (fields as Record<string, unknown>)[names[i]];
    return out as T;
  };
  return record({
    apply: Reflect.apply,
    create,
    freeze: Object.freeze,
    define: Object.defineProperty,
    keys,
    Promise,
    Error,
    TypeError,
    String,
    consoleError: console.error,
    record,
  });
}
