import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const replaceDocumentLocation = vi.fn<(url: string) => void>();
vi.mock("./document-location", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./document-location")>();
  return { ...actual, replaceDocumentLocation: (url: string) => replaceDocumentLocation(url) };
});

import RemoteWebBridgePage, { FORWARD_DELAY_MS } from "./RemoteWebBridgePage";

const title = "Cargando experiencia completa";
const forwardingText =
  "Redirigiendo a la version completa de Tallyvine para habilitar todas las rutas de negocio y proveedores.";
const notConfiguredText = "Configura NEXT_PUBLIC_DESKTOP_WEB_ORIGIN para habilitar rutas completas en desktop/APK.";

function openLocal(pathAndMore: string) {
  window.history.replaceState(null, "", pathAndMore);
}

beforeEach(() => {
  vi.useFakeTimers();
  replaceDocumentLocation.mockReset();
  openLocal("/pos/?tab=history#ultimas");
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
});

describe("RemoteWebBridgePage with a configured origin", () => {
  it.each([
    { name: "clean origin", origin: "https://app.example.test" },
    { name: "origin with spaces", origin: "  https://app.example.test " },
    { name: "origin with a trailing slash", origin: "https://app.example.test/" },
  ])("forwards to the same path, query and fragment ($name)", ({ origin }) => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", origin);
    render(<RemoteWebBridgePage />);

    act(() => vi.advanceTimersByTime(FORWARD_DELAY_MS - 1));
    expect(replaceDocumentLocation).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(replaceDocumentLocation.mock.calls).toEqual([["https://app.example.test/pos?tab=history#ultimas"]]);
  });

  it("shows the forwarding card with a manual link to the origin root", () => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", "https://app.example.test/ ");
    openLocal("/supplier/orders/?id=7");
    render(<RemoteWebBridgePage />);

    expect(screen.getByRole("heading", { name: title })).toBeTruthy();
    expect(screen.getByText(forwardingText)).toBeTruthy();
    const link = screen.getByRole("link", { name: "Abrir manualmente" });
    expect(link.getAttribute("href")).toBe("https://app.example.test");
    expect(link.querySelector("svg")).not.toBeNull();
  });

  it("does not forward after unmounting before the delay", () => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", "https://app.example.test");
    const view = render(<RemoteWebBridgePage />);
    act(() => vi.advanceTimersByTime(FORWARD_DELAY_MS / 2));
    view.unmount();
    act(() => vi.advanceTimersByTime(10 * FORWARD_DELAY_MS));
    expect(replaceDocumentLocation).not.toHaveBeenCalled();
  });
});

describe("RemoteWebBridgePage without an origin", () => {
  it.each([
    { name: "empty", origin: "" },
    { name: "blank", origin: "   " },
    { name: "a lone slash", origin: "/" },
  ])("shows the configuration warning and never navigates ($name)", ({ origin }) => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", origin);
    render(<RemoteWebBridgePage />);

    expect(screen.getByRole("heading", { name: title })).toBeTruthy();
    expect(screen.getByText(notConfiguredText)).toBeTruthy();
    expect(screen.queryByText(forwardingText)).toBeNull();
    expect(screen.queryByRole("link")).toBeNull();
    act(() => vi.advanceTimersByTime(60_000));
    expect(replaceDocumentLocation).not.toHaveBeenCalled();
  });
});
