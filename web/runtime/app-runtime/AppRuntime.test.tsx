import { act, render, screen, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ThemeProvider } from "@/runtime/theme/ThemeProvider";
import { AppRuntime } from "./AppRuntime";

// Loading the lazy chunks takes a while on a busy machine; the wait is for a condition.
const LOADED = { timeout: 20_000 };

beforeEach(() => {
  // The theme library follows the system preference through a media query.
  vi.stubGlobal(
    "matchMedia",
    (query: string) =>
      ({
        matches: false,
        media: query,
        addEventListener() {},
        removeEventListener() {},
        addListener() {},
        removeListener() {},
      }) as unknown as MediaQueryList,
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
  act(() => {
    toast.dismiss();
  });
});

describe("AppRuntime", () => {
  it("mounts its client-only pieces after loading them", { timeout: 60_000 }, async () => {
    const originalFetch = window.fetch;
    render(
      <ThemeProvider>
        <AppRuntime />
      </ThemeProvider>,
    );
    // The live region of the connectivity toasts and the toast host.
    expect(await screen.findByText("Conectado", {}, LOADED)).toBeTruthy();
    await waitFor(() => expect(screen.getByRole("region", { name: /Notificaciones/ })).toBeTruthy(), LOADED);
    // The stale-action guard has wrapped the page's fetch.
    await waitFor(() => expect(window.fetch).not.toBe(originalFetch), LOADED);

    act(() => {
      toast.success("Guardado");
    });
    expect(await screen.findByText("Guardado", {}, LOADED)).toBeTruthy();
  });
});
