// The one module through which page code talks to the native desktop shell.
//
// The shell injects `window.__TALLYVINE__` into every page of the main window before
// any page script runs. It offers `invoke(command, args)` for native commands and
// `listen(event, handler)` for shell events; every other page module goes through
// the functions below, so the page side of that contract lives in this file alone.

export type ShellEventHandler<T = unknown> = (event: { event: string; payload: T }) => void;
export type Unlisten = () => void;

interface ShellGlobals {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: ShellEventHandler): Promise<Unlisten>;
  emit?(event: string, payload?: unknown): Promise<void>;
}

declare global {
  interface Window {
    __TALLYVINE__?: ShellGlobals;
  }
}

function shell(): ShellGlobals {
  const globals = typeof window !== "undefined" ? window.__TALLYVINE__ : undefined;
  if (!globals) throw new Error("La aplicación de escritorio no está disponible.");
  return globals;
}

/** Whether the shell's page globals are present in this document. */
export function hasShellGlobals(): boolean {
  return typeof window !== "undefined" && typeof window.__TALLYVINE__?.invoke === "function";
}

/** Runs a native command; rejects with the command's failure text. */
export async function invoke<T = void>(command: string, args?: Record<string, unknown>): Promise<T> {
  return (await shell().invoke(command, args)) as T;
}

/** Listens to a shell event; resolves to the function that stops listening. */
export async function listen<T = unknown>(event: string, handler: ShellEventHandler<T>): Promise<Unlisten> {
  return shell().listen(event, handler as ShellEventHandler);
}

/** Stops a listener returned by `listen`; a failure to stop is of no consequence. */
export function unlisten(stop: Unlisten | null | undefined): void {
  try {
    stop?.();
  } catch {
    // The page is going away or the shell already dropped the listener.
  }
}

/** Sends a shell event to every listener, in the page and in the shell. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  const globals = shell();
  if (typeof globals.emit !== "function") throw new Error("La aplicación de escritorio no admite eventos de página.");
  await globals.emit(event, payload);
}

/** The word naming the desktop runtime in diagnostics and error reports. */
export const DESKTOP_RUNTIME_WORD = "desktop";

/** The installed version of the desktop application. */
export async function appVersion(): Promise<string> {
  const version = await invoke<unknown>("app.version");
  if (typeof version !== "string" || version.trim() === "") throw new Error("La aplicación no informó su versión.");
  return version;
}

/** Asks the shell to restart the application process. */
export async function restartApp(): Promise<void> {
  await invoke("process.restart");
}

/** Opens `url` with the system's default handler, under the shell's open allow-list. */
export async function openUrl(url: string): Promise<void> {
  await invoke("opener.open_url", { url });
}
