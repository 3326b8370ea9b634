import { act, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

const replace = vi.hoisted(() => vi.fn());
vi.mock("@/runtime/app-runtime/document-actions", () => ({
  replaceDocumentLocation: replace,
  reloadDocument: vi.fn(),
  assignDocumentLocation: vi.fn(),
}));
vi.mock("@/lib/supabase/client", () => ({ createClient: () => ({}) }));
vi.mock("./callback-flow", () => ({ runAuthCallback: vi.fn() }));

import { runAuthCallback } from "./callback-flow";
import DesktopAuthCallbackPageClient from "./DesktopAuthCallbackPageClient";

beforeEach(() => {
  replace.mockReset();
  vi.mocked(runAuthCallback).mockReset();
  window.history.replaceState(null, "", "/auth/callback?code=abc#frag=1");
});

describe("the callback page", () => {
  it("shows the waiting card, runs once even when its start-up runs twice, and replaces the route", async () => {
    let finish!: (route: string) => void;
    vi.mocked(runAuthCallback).mockReturnValue(new Promise((resolve) => (finish = resolve)));
    render(
      <StrictMode>
        <DesktopAuthCallbackPageClient />
      </StrictMode>,
    );
    expect(screen.getByRole("heading", { name: "Validando acceso" })).toBeDefined();
    expect(screen.getByText("Completando autenticación segura de tu cuenta...")).toBeDefined();
    expect(runAuthCallback).toHaveBeenCalledTimes(1);
    expect(vi.mocked(runAuthCallback).mock.calls[0][1]).toEqual({
      search: "?code=abc",
      hash: "#frag=1",
      origin: window.location.origin,
    });
    await act(async () => finish("/register/supplier?from=oauth"));
    expect(replace.mock.calls).toEqual([["/register/supplier?from=oauth"]]);
  });

  it("changes nothing once the page was left", async () => {
    let finish!: (route: string) => void;
    vi.mocked(runAuthCallback).mockReturnValue(new Promise((resolve) => (finish = resolve)));
    const page = render(<DesktopAuthCallbackPageClient />);
    page.unmount();
    await act(async () => finish("/dashboard"));
    expect(replace).not.toHaveBeenCalled();
  });
});
