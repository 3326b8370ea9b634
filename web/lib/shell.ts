// The one module through which page code talks to the native desktop shell.
//
// The shell injects `window.__TALLYVINE__` into every page of the main window before
// any page script runs. It offers `invoke(command, args)` for native commands,
// `listen(event, handler)` for shell events and `emit` / `emitTo` to send them;
// every other page module goes through the functions below, so the page side of
// that contract lives in this file alone.

import type { ShellApi, ShellEventHandler, Unlisten } from "@/bridge/types";

// The page API and its event types are declared once, beside the scripts that
// the shell injects (web/bridge).
export type { ShellApi, ShellEvent, ShellEventHandler, Unlisten } from "@/bridge/types";

function shell(): ShellApi {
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
  await shell().emit(event, payload);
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

// The updater facility. A check answers with a handle to a newer build, or null
// when the installed build is current; the download operations report progress
// on a shell event that the page subscribes to before starting them.

/** A newer build offered by the update feed. `id` names it in later calls. */
export interface AppUpdate {
  id: number;
  version: string;
  currentVersion: string;
  /** Publication date as the feed gives it, or "". */
  date: string;
  /** Release notes. */
  body: string;
  /** The feed entry as received. */
  rawJson: Record<string, unknown>;
}

/** Progress of a download, in order: one start, one progress per chunk, one finish. */
export type AppUpdateDownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export type AppUpdateDownloadHandler = (event: AppUpdateDownloadEvent) => void;

/** The text of an updater answer that does not have the agreed form. */
export const INVALID_UPDATE_ANSWER = "El actualizador respondió con datos no válidos.";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function readAppUpdate(answer: unknown): AppUpdate | null {
  if (answer === null || answer === undefined) return null;
  if (!isRecord(answer)) throw new Error(INVALID_UPDATE_ANSWER);
  const { id, version } = answer;
  if (typeof id !== "number" || !Number.isSafeInteger(id) || typeof version !== "string" || version.trim() === "") {
    throw new Error(INVALID_UPDATE_ANSWER);
  }
  const text = (value: unknown) => (typeof value === "string" ? value : "");
  return {
    id,
    version: version.trim(),
    currentVersion: text(answer.currentVersion),
    date: text(answer.date),
    body: text(answer.body),
    rawJson: isRecord(answer.rawJson) ? answer.rawJson : {},
  };
}

/** Asks the update feed for a build newer than the installed one. */
export async function checkForAppUpdate(): Promise<AppUpdate | null> {
  return readAppUpdate(await invoke<unknown>("updater.check", {}));
}

/** Reads one progress payload; anything else is dropped rather than misread as progress. */
function readDownloadEvent(payload: unknown): AppUpdateDownloadEvent | null {
  if (!isRecord(payload)) return null;
  const data = isRecord(payload.data) ? payload.data : {};
  switch (payload.event) {
    case "Started": {
      const length = data.contentLength;
      return {
        event: "Started",
        data: { contentLength: typeof length === "number" && Number.isFinite(length) && length >= 0 ? length : null },
      };
    }
    case "Progress": {
      const chunk = data.chunkLength;
      if (typeof chunk !== "number" || !Number.isFinite(chunk) || chunk < 0) return null;
      return { event: "Progress", data: { chunkLength: chunk } };
    }
    case "Finished":
      return { event: "Finished" };
    default:
      return null;
  }
}

let downloadChannels = 0;

/**
 * Runs an updater operation that reports progress: subscribes to a fresh shell
 * event first, passes its name with the call, and stops listening when the call
 * has ended. Events that arrive after that are dropped, so a late notification
 * cannot undo what the caller shows for the outcome.
 */
async function withDownloadEvents(command: string, id: number, onEvent: AppUpdateDownloadHandler): Promise<void> {
  downloadChannels += 1;
  const event = `tallyvine:desktop-update-download-${id}-${downloadChannels}-${Math.random().toString(36).slice(2, 10)}`;
  let open = true;
  const stop = await listen(event, ({ payload }) => {
    if (!open) return;
    const progress = readDownloadEvent(payload);
    if (progress !== null) onEvent(progress);
  });
  try {
    await invoke(command, { id, event });
  } finally {
    open = false;
    unlisten(stop);
  }
}

/** Downloads the update `id`, checks its signature and installs it. */
export async function downloadAndInstallAppUpdate(id: number, onEvent: AppUpdateDownloadHandler): Promise<void> {
  await withDownloadEvents("updater.download_and_install", id, onEvent);
}

/** Downloads the update `id` and checks its signature, without installing it. */
export async function downloadAppUpdate(id: number, onEvent: AppUpdateDownloadHandler): Promise<void> {
  await withDownloadEvents("updater.download", id, onEvent);
}

/** Installs the update `id` downloaded before. */
export async function installAppUpdate(id: number): Promise<void> {
  await invoke("updater.install", { id });
}
