import { act, render, screen, within } from "@testing-library/react";
import { Toaster, toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { enqueueOfflineMutation } from "@/runtime/offline/mutation-queue";
import { setReplayAccessTokenProvider } from "@/runtime/offline/replay-auth";
import NetworkStatusToasts from "./NetworkStatusToasts";
import OfflineBanner, { pendingNote } from "./OfflineBanner";

let online = true;

function goOffline() {
  online = false;
  act(() => {
    window.dispatchEvent(new Event("offline"));
  });
}

function goOnline() {
  online = true;
  act(() => {
    window.dispatchEvent(new Event("online"));
  });
}

/** A signed-in session's token for `user` (only its claims are read here). */
function tokenOf(user: string): string {
  const part = (value: unknown) => btoa(JSON.stringify(value)).replace(/=+$/, "");
  return `${part({ alg: "HS256" })}.${part({ sub: user, role: "authenticated" })}.c2ln`;
}

/** Writes queued for `user`, or without a session. */
function queueWrites(count: number, user?: string) {
  for (let i = 0; i < count; i += 1) {
    enqueueOfflineMutation({
      url: "http://db/rest/v1/clients",
      method: "POST",
      headers: new Headers(user ? { authorization: `Bearer ${tokenOf(user)}` } : {}),
      body: "{}",
      table: "clients",
    });
  }
}

function renderRuntimePieces() {
  return render(
    <>
      <OfflineBanner />
      <Toaster />
      <NetworkStatusToasts />
    </>,
  );
}

/** Moves the clock; the toast host shows new toasts a few frames after they are sent. */
async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function toastTitles(): string[] {
  const host = screen.queryByRole("region", { name: /Notifications/ });
  if (!host) return [];
  return within(host)
    .queryAllByRole("listitem")
    .map((item) => item.querySelector("p")?.textContent ?? "");
}

beforeEach(() => {
  online = true;
  vi.spyOn(window.navigator, "onLine", "get").mockImplementation(() => online);
  window.localStorage.clear();
  // Nobody signed in: writes queued without a session are this user's.
  setReplayAccessTokenProvider(async () => null);
  vi.useFakeTimers();
});

afterEach(() => {
  // The toast library keeps its toasts between mounts of its host.
  act(() => {
    toast.dismiss();
  });
  vi.useRealTimers();
  setReplayAccessTokenProvider(null);
});

describe("connectivity banner and toasts", () => {
  it("going offline shows the banner and two toasts 250 ms apart; coming back shows one restored toast", async () => {
    const shown: Array<{ id: unknown; at: number }> = [];
    const custom = toast.custom;
    vi.spyOn(toast, "custom").mockImplementation((render, options) => {
      shown.push({ id: options?.id, at: Date.now() });
      return custom(render, options);
    });
    renderRuntimePieces();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(document.querySelector("[data-network-status]")?.textContent).toBe("Conectado");

    const wentOfflineAt = Date.now();
    goOffline();
    const banner = screen.getByRole("alert");
    expect(within(banner).getByText("Sin conexión a internet")).toBeTruthy();
    expect(within(banner).getByText("— Los datos pueden no estar actualizados")).toBeTruthy();
    expect(within(banner).getByRole("button", { name: "Recargar" })).toBeTruthy();
    expect(document.querySelector("[data-network-status]")?.getAttribute("data-network-status")).toBe("offline");

    await advance(1000);
    expect(shown).toEqual([
      { id: "offline-connection-lost", at: wentOfflineAt },
      { id: "offline-mode-enabled", at: wentOfflineAt + 250 },
    ]);
    expect(toastTitles().sort()).toEqual(["Modo offline activado automáticamente", "Sin conexión a internet"]);

    goOnline();
    await advance(1000);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(shown.map((entry) => entry.id)).toEqual([
      "offline-connection-lost",
      "offline-mode-enabled",
      "online-connection-restored",
    ]);
    expect(toastTitles()).toContain("Conexión restaurada");
    expect(document.querySelector("[data-network-status]")?.textContent).toBe("Conectado");
  });

  it("announces the offline mode 250 ms after a loss even when the connection is back sooner", async () => {
    const shown: Array<{ id: unknown; at: number }> = [];
    const custom = toast.custom;
    vi.spyOn(toast, "custom").mockImplementation((render, options) => {
      shown.push({ id: options?.id, at: Date.now() });
      return custom(render, options);
    });
    renderRuntimePieces();
    const wentOfflineAt = Date.now();
    goOffline();
    await advance(100);
    goOnline();
    await advance(1000);
    expect(shown).toEqual([
      { id: "offline-connection-lost", at: wentOfflineAt },
      { id: "online-connection-restored", at: wentOfflineAt + 100 },
      { id: "offline-mode-enabled", at: wentOfflineAt + 250 },
    ]);
  });

  it("announces nothing when the page starts online, and a poll notices a lost connection", async () => {
    renderRuntimePieces();
    await advance(1000);
    expect(toastTitles()).toEqual([]);
    online = false;
    await advance(1500);
    expect(toastTitles()).toEqual([]);
    await advance(1000);
    expect(toastTitles()).toContain("Sin conexión a internet");
  });

  it("shows no restored toast for a page that starts offline and stays so", async () => {
    online = false;
    renderRuntimePieces();
    await advance(5000);
    expect(toastTitles()).not.toContain("Conexión restaurada");
    expect(screen.getByRole("alert")).toBeTruthy();
  });

  it.each([
    { pending: 1, note: "— 1 cambio pendiente por sincronizar" },
    { pending: 2, note: "— 2 cambios pendientes por sincronizar" },
  ])("counts $pending pending change(s) in the banner", async ({ pending, note }) => {
    queueWrites(pending);
    online = false;
    render(<OfflineBanner />);
    await vi.waitFor(() => expect(within(screen.getByRole("alert")).getByText(note)).toBeTruthy());
  });

  it("recounts when a queue changes and includes the POS sale queues", async () => {
    online = false;
    render(<OfflineBanner />);
    act(() => {
      window.localStorage.setItem("tallyvine:offline-pos-sales:v1", JSON.stringify([{ id: "v1" }]));
      window.dispatchEvent(new Event("tallyvine:offline-pos-queue-changed"));
    });
    await vi.waitFor(() => expect(screen.getByText("— 1 cambio pendiente por sincronizar")).toBeTruthy());
    act(() => queueWrites(1));
    await vi.waitFor(() => expect(screen.getByText("— 2 cambios pendientes por sincronizar")).toBeTruthy());
  });

  it("does not count another user's held writes as pending changes", async () => {
    queueWrites(2, "user-ana");
    queueWrites(1, "user-beto");
    setReplayAccessTokenProvider(async () => tokenOf("user-beto"));
    online = false;
    render(<OfflineBanner />);
    await vi.waitFor(() => expect(screen.getByText("— 1 cambio pendiente por sincronizar")).toBeTruthy());
  });
});

describe("pendingNote", () => {
  it.each([
    { pending: 0, note: "— Los datos pueden no estar actualizados" },
    { pending: 1, note: "— 1 cambio pendiente por sincronizar" },
    { pending: 3, note: "— 3 cambios pendientes por sincronizar" },
  ])("$pending", ({ pending, note }) => {
    expect(pendingNote(pending)).toBe(note);
  });
});
