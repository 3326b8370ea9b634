import { act, render } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  enqueueOfflineMutation,
  getOfflinePOSSaleSyncStateEvent,
  getOfflineMutationSyncStateEvent,
} from "@/runtime/offline";
import { setReplayAccessTokenProvider } from "@/runtime/offline/replay-auth";
import { whenOfflineReplayIdle } from "@/runtime/offline/sync";
import DesktopBridge, { STARTUP_CLEANUP_MS, TITLEBAR_UNDERLAY_ID } from "./DesktopBridge";
import { DesktopBridgeLoader } from "./DesktopBridgeLoader";

const documentActions = vi.hoisted(() => ({
  reloadDocument: vi.fn(),
  assignDocumentLocation: vi.fn(),
  replaceDocumentLocation: vi.fn(),
}));
vi.mock("@/runtime/app-runtime/document-actions", () => documentActions);

const updater = vi.hoisted(() => ({
  checkForDesktopUpdates: vi.fn(async () => undefined),
  installDesktopUpdate: vi.fn(async () => undefined),
}));
vi.mock("@/runtime/updater/controller", () => updater);

const ORIGIN = window.location.origin;

// A fake shell: records every command and keeps the shell-event handlers, so a
// test can deliver an event the way the shell's event bus would.
type ShellHandler = (event: { event: string; payload: unknown }) => void;
let shellHandlers: Map<string, ShellHandler>;
let shellCommands: Array<[string, unknown]>;
let commandAnswers: Record<string, () => unknown>;
let stoppedShellListeners: string[];

function installShell() {
  shellHandlers = new Map();
  shellCommands = [];
  stoppedShellListeners = [];
  commandAnswers = {};
  window.__TALLYVINE__ = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      shellCommands.push([command, args]);
      const answer = commandAnswers[command];
      if (!answer) throw new Error(`${command} not available`);
      return answer();
    }),
    listen: vi.fn(async (event: string, handler: ShellHandler) => {
      shellHandlers.set(event, handler);
      return async () => {
        stoppedShellListeners.push(event);
      };
    }),
    emit: vi.fn(),
    emitTo: vi.fn(),
  };
}

function fromShell(event: string, payload: unknown = null) {
  const handler = shellHandlers.get(event);
  if (!handler) throw new Error(`no shell listener for ${event}`);
  act(() => handler({ event, payload }));
}

function fromPage(event: string, detail?: unknown) {
  act(() => {
    window.dispatchEvent(new CustomEvent(event, { detail }));
  });
}

/** Mounts the bridge and waits until its shell listeners are registered. */
async function mountBridge() {
  const view = render(<DesktopBridge />);
  await act(async () => {
    await vi.waitFor(() => expect(shellHandlers.size).toBe(7));
  });
  return view;
}

let serviceWorker: { register: ReturnType<typeof vi.fn>; getRegistrations: ReturnType<typeof vi.fn> };
let registrations: Array<{ unregister: ReturnType<typeof vi.fn> }>;
let cacheNames: string[];
let online: boolean;
let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  for (const fn of [...Object.values(documentActions), ...Object.values(updater)]) fn.mockClear();
  installShell();
  online = true;
  vi.spyOn(window.navigator, "onLine", "get").mockImplementation(() => online);
  registrations = [{ unregister: vi.fn(async () => true) }, { unregister: vi.fn(async () => true) }];
  serviceWorker = {
    register: vi.fn(async () => ({})),
    getRegistrations: vi.fn(async () => registrations),
  };
  Object.defineProperty(window.navigator, "serviceWorker", { value: serviceWorker, configurable: true });
  cacheNames = ["tallyvine-desktop-shell-v2", "older"];
  vi.stubGlobal("caches", {
    keys: vi.fn(async () => [...cacheNames]),
    delete: vi.fn(async (name: string) => {
      cacheNames = cacheNames.filter((n) => n !== name);
      return true;
    }),
  });
  fetchMock = vi.fn(async () => new Response("{}", { status: 201 }));
  vi.stubGlobal("fetch", fetchMock);
  window.localStorage.clear();
  setReplayAccessTokenProvider(async () => "token");
  window.history.replaceState(null, "", "/login");
  for (const name of ["success", "error", "info", "loading"] as const) vi.spyOn(toast, name);
});

afterEach(async () => {
  await whenOfflineReplayIdle();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete (window.navigator as { serviceWorker?: unknown }).serviceWorker;
  delete window.__TALLYVINE__;
  setReplayAccessTokenProvider(null);
  document.documentElement.className = "";
});

describe("document markers", () => {
  it("marks the document and puts the title-bar underlay first in the body; unmounting undoes it", async () => {
    const view = await mountBridge();
    const root = document.documentElement;
    expect(root.classList.contains("tallyvine-desktop-runtime")).toBe(true);
    expect(root.getAttribute("data-desktop-runtime")).toBe("true");
    const underlay = document.body.firstElementChild!;
    expect(underlay.id).toBe(TITLEBAR_UNDERLAY_ID);
    expect(underlay.classList.contains(TITLEBAR_UNDERLAY_ID)).toBe(true);
    expect(underlay.getAttribute("aria-hidden")).toBe("true");

    // The hosted layout collapses the sidebar; only the bridge removes the marks.
    root.classList.add("tallyvine-desktop-sidebar-collapsed");
    root.setAttribute("data-desktop-sidebar-collapsed", "true");
    view.unmount();
    expect(root.classList.contains("tallyvine-desktop-runtime")).toBe(false);
    expect(root.classList.contains("tallyvine-desktop-sidebar-collapsed")).toBe(false);
    expect(root.hasAttribute("data-desktop-runtime")).toBe(false);
    expect(root.hasAttribute("data-desktop-sidebar-collapsed")).toBe(false);
    expect(document.getElementById(TITLEBAR_UNDERLAY_ID)).toBeNull();
    expect(stoppedShellListeners.sort()).toEqual([...shellHandlers.keys()].sort());
  });

  it("reuses an underlay element that is already there", async () => {
    const existing = document.createElement("div");
    existing.id = TITLEBAR_UNDERLAY_ID;
    const holder = document.createElement("section");
    holder.append(existing);
    document.body.append(holder);
    await mountBridge();
    expect(document.querySelectorAll(`#${TITLEBAR_UNDERLAY_ID}`)).toHaveLength(1);
    expect(document.body.firstElementChild).toBe(existing);
    holder.remove();
  });
});

describe("service worker and start-up clean-up", () => {
  it("registers the worker, then after 4 s removes every registration and cache before the silent update check", async () => {
    vi.useFakeTimers();
    render(<DesktopBridge />);
    expect(serviceWorker.register).toHaveBeenCalledWith("/desktop-offline-sw.js");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(STARTUP_CLEANUP_MS - 1);
    });
    expect(registrations[0].unregister).not.toHaveBeenCalled();
    expect(updater.checkForDesktopUpdates).not.toHaveBeenCalled();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(registrations.map((r) => r.unregister.mock.calls.length)).toEqual([1, 1]);
    expect(cacheNames).toEqual([]);
    expect(updater.checkForDesktopUpdates).toHaveBeenCalledExactlyOnceWith({ silent: true, source: "auto" });
  });

  it("does nothing of it for a document left within the 4 s, and survives a worker that cannot register", async () => {
    vi.useFakeTimers();
    serviceWorker.register.mockRejectedValueOnce(new Error("not allowed"));
    const view = render(<DesktopBridge />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(STARTUP_CLEANUP_MS - 100);
    });
    view.unmount();
    await vi.advanceTimersByTimeAsync(1000);
    expect(serviceWorker.getRegistrations).not.toHaveBeenCalled();
    expect(updater.checkForDesktopUpdates).not.toHaveBeenCalled();
  });

  it("goes on to the update check when the clean-up itself fails", async () => {
    vi.useFakeTimers();
    serviceWorker.getRegistrations.mockRejectedValueOnce(new Error("denied"));
    render(<DesktopBridge />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(STARTUP_CLEANUP_MS);
    });
    expect(cacheNames).toEqual([]);
    expect(updater.checkForDesktopUpdates).toHaveBeenCalledOnce();
  });
});

describe("page events and shell events", () => {
  const keyPresses: Array<[string, boolean, boolean]> = [];
  const recordKeys = (event: KeyboardEvent) => keyPresses.push([event.key, event.metaKey, event.ctrlKey]);
  beforeEach(() => {
    keyPresses.length = 0;
    document.addEventListener("keydown", recordKeys);
    return () => document.removeEventListener("keydown", recordKeys);
  });

  // [event, detail or payload, what must have happened]
  const CASES: Array<[string, unknown, () => void]> = [
    [
      "tallyvine:desktop-navigate",
      "pos",
      () => expect(documentActions.assignDocumentLocation).toHaveBeenCalledExactlyOnceWith(`${ORIGIN}/pos`),
    ],
    ["tallyvine:desktop-navigate", "", () => expect(documentActions.assignDocumentLocation).not.toHaveBeenCalled()],
    ["tallyvine:desktop-reload-view", null, () => expect(documentActions.reloadDocument).toHaveBeenCalledOnce()],
    [
      "tallyvine:desktop-open-command-palette",
      null,
      () =>
        expect(keyPresses).toEqual([
          ["k", true, false],
          ["k", false, true],
        ]),
    ],
    [
      "tallyvine:desktop-check-updates",
      null,
      () => expect(updater.checkForDesktopUpdates).toHaveBeenCalledExactlyOnceWith({ silent: false, source: "manual" }),
    ],
    ["tallyvine:desktop-relaunch-app", null, () => expect(shellCommands).toEqual([["process.restart", undefined]])],
  ];

  it.each(CASES)("the page event %s (%j)", async (event, detail, check) => {
    await mountBridge();
    fromPage(event, detail);
    await act(async () => {});
    check();
  });

  it.each(CASES)("the shell event %s (%j)", async (event, payload, check) => {
    await mountBridge();
    fromShell(event, payload);
    await act(async () => {});
    check();
  });

  it("runs an event that comes on both paths twice", async () => {
    await mountBridge();
    fromShell("tallyvine:desktop-reload-view");
    fromPage("tallyvine:desktop-reload-view");
    expect(documentActions.reloadDocument).toHaveBeenCalledTimes(2);
  });

  it("installs an update only at the page's own request", async () => {
    await mountBridge();
    expect(shellHandlers.has("tallyvine:desktop-install-update")).toBe(false);
    fromPage("tallyvine:desktop-install-update");
    expect(updater.installDesktopUpdate).toHaveBeenCalledOnce();
  });

  it("keeps the page path when the shell refuses its listeners", async () => {
    window.__TALLYVINE__!.listen = vi.fn(async () => {
      throw new Error("event.listen not allowed");
    });
    render(<DesktopBridge />);
    await act(async () => {});
    fromPage("tallyvine:desktop-navigate", "dashboard");
    expect(documentActions.assignDocumentLocation).toHaveBeenCalledWith(`${ORIGIN}/dashboard`);
  });

  it("announces the updater as ready at mount", async () => {
    const statuses: unknown[] = [];
    const onStatus = (event: Event) => statuses.push((event as CustomEvent).detail);
    window.addEventListener("tallyvine:desktop-updater-status", onStatus);
    await mountBridge();
    window.removeEventListener("tallyvine:desktop-updater-status", onStatus);
    expect(statuses).toEqual([{ status: "idle", message: "Listo para buscar actualizaciones." }]);
  });
});

describe("update shortcut", () => {
  it.each([
    { name: "Control+Shift+U", init: { key: "U", shiftKey: true, ctrlKey: true }, consumed: true },
    { name: "Meta+Shift+u", init: { key: "u", shiftKey: true, metaKey: true }, consumed: true },
    { name: "Control+U without Shift", init: { key: "u", ctrlKey: true }, consumed: false },
    { name: "Shift+U alone", init: { key: "U", shiftKey: true }, consumed: false },
  ])("$name", async ({ init, consumed }) => {
    await mountBridge();
    const event = new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true });
    act(() => {
      window.dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(consumed);
    expect(updater.checkForDesktopUpdates).toHaveBeenCalledTimes(consumed ? 1 : 0);
  });
});

describe("sign-out", () => {
  it.each([
    { name: "the local origin's error answer", answer: async () => new Response("not found", { status: 404 }) },
    { name: "a refused request", answer: async () => new Response("method not allowed", { status: 405 }) },
    { name: "a network failure", answer: async () => Promise.reject(new TypeError("Failed to fetch")) },
  ])("ends in the error toast after $name", async ({ answer }) => {
    fetchMock.mockImplementation(answer);
    await mountBridge();
    fromPage("tallyvine:desktop-logout");
    await vi.waitFor(() => expect(toast.error).toHaveBeenCalledWith("No se pudo cerrar la sesión."));
    expect(fetchMock).toHaveBeenCalledWith("/api/auth/signout", { method: "POST", credentials: "include" });
    expect(documentActions.assignDocumentLocation).not.toHaveBeenCalled();
  });

  it("shows the success toast and opens the sign-in page when the endpoint accepts", async () => {
    fetchMock.mockImplementation(async () => new Response(null, { status: 204 }));
    await mountBridge();
    fromShell("tallyvine:desktop-logout");
    await vi.waitFor(() => expect(documentActions.assignDocumentLocation).toHaveBeenCalledWith("/login"));
    expect(toast.success).toHaveBeenCalledWith("Sesión cerrada");
  });
});

describe("diagnostics and relaunch", () => {
  it("copies the record with an unknown version when the shell cannot tell it", async () => {
    const writeText = vi.fn(async (_text: string) => undefined);
    Object.defineProperty(window.navigator, "clipboard", { value: { writeText }, configurable: true });
    window.history.replaceState(null, "", "/login?next=pos");
    await mountBridge();
    fromPage("tallyvine:desktop-copy-diagnostics");
    await vi.waitFor(() => expect(toast.success).toHaveBeenCalledWith("Diagnóstico copiado al portapapeles"));
    const record = JSON.parse(writeText.mock.calls[0][0]);
    expect(record).toMatchObject({
      appName: "Tallyvine",
      appVersion: "unknown",
      runtime: "desktop",
      route: "/login?next=pos",
    });
    delete (window.navigator as { clipboard?: unknown }).clipboard;
  });

  it("copies the version the shell reports", async () => {
    const writeText = vi.fn(async (_text: string) => undefined);
    Object.defineProperty(window.navigator, "clipboard", { value: { writeText }, configurable: true });
    commandAnswers["app.version"] = () => "1.4.2";
    await mountBridge();
    fromShell("tallyvine:desktop-copy-diagnostics");
    await vi.waitFor(() => expect(writeText).toHaveBeenCalled());
    expect(JSON.parse(writeText.mock.calls[0][0]).appVersion).toBe("1.4.2");
    delete (window.navigator as { clipboard?: unknown }).clipboard;
  });

  it("says so when the clipboard refuses", async () => {
    Object.defineProperty(window.navigator, "clipboard", {
      value: { writeText: vi.fn(async () => Promise.reject(new Error("denied"))) },
      configurable: true,
    });
    await mountBridge();
    fromPage("tallyvine:desktop-copy-diagnostics");
    await vi.waitFor(() => expect(toast.error).toHaveBeenCalledWith("No se pudo copiar el diagnóstico"));
    delete (window.navigator as { clipboard?: unknown }).clipboard;
  });

  it("says so when the shell refuses to restart", async () => {
    await mountBridge();
    fromPage("tallyvine:desktop-relaunch-app");
    await vi.waitFor(() => expect(toast.error).toHaveBeenCalledWith("No se pudo reiniciar la app"));
  });
});

function queueWrite() {
  enqueueOfflineMutation({
    url: "http://127.0.0.1:17621/rest/v1/clients",
    method: "POST",
    headers: new Headers({ "content-type": "application/json" }),
    body: "{}",
    table: "clients",
  });
}

const SYNC_ID = { id: "desktop-offline-sync-status" };

describe("offline queues", () => {
  it.each([
    { writes: 1, title: "1 cambio guardado offline" },
    { writes: 3, title: "3 cambios guardados offline" },
  ])("counts $writes write(s) queued offline", async ({ writes, title }) => {
    online = false;
    await mountBridge();
    act(() => {
      for (let i = 0; i < writes; i += 1) queueWrite();
    });
    await vi.waitFor(() =>
      expect(toast.info).toHaveBeenLastCalledWith(title, {
        ...SYNC_ID,
        description: "Se subirán automáticamente cuando vuelva la conexión.",
      }),
    );
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("neither announces nor replays another user's held writes, and leaves no upload toast behind", async () => {
    // Written for another account; the signed-in session (a token that names no
    // user) is not theirs.
    const part = (value: unknown) => btoa(JSON.stringify(value)).replace(/=+$/, "");
    const other = `${part({ alg: "HS256" })}.${part({ sub: "user-otro" })}.c2ln`;
    const queueOthers = () =>
      enqueueOfflineMutation({
        url: "http://127.0.0.1:17621/rest/v1/clients",
        method: "POST",
        headers: new Headers({ authorization: `Bearer ${other}` }),
        body: "{}",
        table: "clients",
      });
    online = false;
    await mountBridge();
    act(() => void queueOthers());
    online = true;
    act(() => {
      window.dispatchEvent(new Event("online"));
    });
    await act(() => whenOfflineReplayIdle());
    act(() => void queueOthers());
    await act(() => whenOfflineReplayIdle());
    expect(fetchMock).not.toHaveBeenCalled();
    for (const kind of ["success", "error", "info", "loading"] as const) expect(toast[kind]).not.toHaveBeenCalled();
  });

  it("sends what was queued at mount, and what was queued offline once the connection returns", async () => {
    online = false;
    queueWrite();
    online = true;
    await mountBridge();
    await act(() => whenOfflineReplayIdle());
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(toast.success).toHaveBeenLastCalledWith("Cambios offline sincronizados", {
      ...SYNC_ID,
      description: "1 cambio subido a Supabase.",
    });

    online = false;
    act(() => queueWrite());
    act(() => queueWrite());
    expect(fetchMock).toHaveBeenCalledTimes(1);
    online = true;
    act(() => {
      window.dispatchEvent(new Event("online"));
    });
    await act(() => whenOfflineReplayIdle());
    expect(fetchMock).toHaveBeenCalledTimes(3);
    expect(toast.success).toHaveBeenLastCalledWith("Cambios offline sincronizados", {
      ...SYNC_ID,
      description: "2 cambios subidos a Supabase.",
    });
  });

  it.each([
    {
      name: "mutations synced with 0",
      event: getOfflineMutationSyncStateEvent(),
      detail: { status: "synced", pending: 0, synced: 0 },
    },
    {
      name: "POS sales synced with 0",
      event: getOfflinePOSSaleSyncStateEvent(),
      detail: { status: "synced", pending: 0, synced: 0 },
    },
    { name: "POS sales idle", event: getOfflinePOSSaleSyncStateEvent(), detail: { status: "idle", pending: 2 } },
  ])("shows nothing for $name", async ({ event, detail }) => {
    await mountBridge();
    await act(() => whenOfflineReplayIdle());
    fromPage(event, detail);
    for (const kind of ["success", "error", "info", "loading"] as const) expect(toast[kind]).not.toHaveBeenCalled();
  });

  it("shows the supplier POS queue's progress under the same identifier", async () => {
    await mountBridge();
    fromPage("tallyvine:offline-supplier-pos-sync-state", { status: "syncing", pending: 2 });
    expect(toast.loading).toHaveBeenCalledWith("Sincronizando ventas POS offline...", {
      ...SYNC_ID,
      description: "2 ventas de empresa pendientes.",
    });
  });
});

describe("DesktopBridgeLoader", () => {
  it("loads the bridge after mounting and renders it", async () => {
    render(<DesktopBridgeLoader />);
    await vi.waitFor(
      () => expect(document.documentElement.classList.contains("tallyvine-desktop-runtime")).toBe(true),
      {
        timeout: 20_000,
      },
    );
  });

  it("ignores a bridge that finishes loading after the loader left", async () => {
    const view = render(<DesktopBridgeLoader />);
    view.unmount();
    await import("./DesktopBridge");
    await act(async () => {});
    expect(document.documentElement.classList.contains("tallyvine-desktop-runtime")).toBe(false);
  });
});
