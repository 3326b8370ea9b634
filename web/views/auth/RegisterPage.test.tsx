import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("next/navigation", () => ({ useRouter: () => ({ replace: vi.fn(), push: vi.fn(), prefetch: vi.fn() }) }));
vi.mock("@/runtime/bridge/open-external-url", () => ({ openExternalUrl: vi.fn() }));
vi.mock("sonner", () => ({ toast: { error: vi.fn(), info: vi.fn() } }));
const signInWithOAuth = vi.fn();
vi.mock("@/lib/supabase/client", () => ({ createClient: () => ({ auth: { signInWithOAuth } }) }));
vi.mock("@/lib/shell", () => ({ invoke: vi.fn(async () => "shell-state") }));

import { toast } from "sonner";
import { openExternalUrl } from "@/runtime/bridge/open-external-url";
import { windowNavigation } from "./OAuthButton";
import { consumePendingSignIn } from "./pending-sign-in";
import RegisterPage from "./RegisterPage";

const PROVIDER_PAGE = "http://127.0.0.1:17621/auth/v1/authorize?provider=google";
const ORIGIN = window.location.origin;

beforeEach(() => {
  vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", "https://app.example.test");
  vi.stubEnv("NEXT_PUBLIC_SUPABASE_URL", "http://127.0.0.1:17621");
  window.localStorage.clear();
  signInWithOAuth.mockReset();
  vi.mocked(toast.error).mockReset();
  vi.mocked(toast.info).mockReset();
  vi.mocked(openExternalUrl).mockReset();
});

afterEach(() => {
  vi.unstubAllEnvs();
});

describe("the registration buttons", () => {
  it.each([
    {
      button: "Registrar negocio con Google",
      provider: "google",
      redirectTo: "http://127.0.0.1:17654/auth/callback?state=shell-state",
      queryParams: { prompt: "select_account" },
      toast: "Continúa con Google en el navegador seguro del sistema.",
    },
    {
      button: "Registrar negocio con Apple",
      provider: "apple",
      redirectTo: "http://127.0.0.1:17654/auth/callback?state=shell-state",
      toast: "Continúa con Apple en el navegador seguro del sistema.",
    },
    {
      button: "Registrar proveedor con Google",
      provider: "google",
      redirectTo: "http://127.0.0.1:17654/auth/callback?next=%2Fregister%2Fsupplier%3Ffrom%3Doauth&state=shell-state",
      queryParams: { prompt: "select_account" },
      toast: "Continúa con Google en el navegador seguro del sistema.",
    },
    {
      button: "Registrar proveedor con Apple",
      provider: "apple",
      redirectTo: "http://127.0.0.1:17654/auth/callback?next=%2Fregister%2Fsupplier%3Ffrom%3Doauth&state=shell-state",
      toast: "Continúa con Apple en el navegador seguro del sistema.",
    },
  ])(
    "$button starts OAuth through the loopback address",
    async ({ button, provider, redirectTo, queryParams, toast: text }) => {
      let opened!: () => void;
      vi.mocked(openExternalUrl).mockReturnValue(new Promise<void>((resolve) => (opened = resolve)));
      signInWithOAuth.mockResolvedValue({ data: { provider, url: PROVIDER_PAGE }, error: null });
      render(<RegisterPage />);
      fireEvent.click(screen.getByRole("button", { name: button }));
      expect(await screen.findByRole("button", { name: "Redirigiendo…" })).toHaveProperty("disabled", true);
      await waitFor(() => expect(openExternalUrl).toHaveBeenCalledWith(PROVIDER_PAGE));
      expect(signInWithOAuth).toHaveBeenCalledWith({
        provider,
        options: { redirectTo, skipBrowserRedirect: true, ...(queryParams ? { queryParams } : {}) },
      });
      await act(async () => opened());
      expect(toast.info).toHaveBeenCalledWith(text);
      expect(screen.getByRole("button", { name: button })).toHaveProperty("disabled", false);
      // Its return must carry the state the shell gave this registration.
      expect(consumePendingSignIn("x")).toBeNull();
      expect(consumePendingSignIn("shell-state")).toBe("oauth-registration");
    },
  );

  it("runs the provider step in the window when the system browser cannot be opened", async () => {
    const assign = vi.spyOn(windowNavigation, "assign").mockImplementation(() => {});
    vi.mocked(openExternalUrl).mockRejectedValue(new Error("no opener"));
    signInWithOAuth.mockResolvedValue({ data: { provider: "google", url: PROVIDER_PAGE }, error: null });
    render(<RegisterPage />);
    fireEvent.click(screen.getByRole("button", { name: "Registrar negocio con Google" }));
    await waitFor(() => expect(assign).toHaveBeenCalledWith(PROVIDER_PAGE));
    expect(screen.getByRole("button", { name: "Redirigiendo…" })).toHaveProperty("disabled", true);
    expect(toast.error).not.toHaveBeenCalled();
  });

  it.each([
    {
      button: "Registrar negocio con Google",
      answer: { error: { message: "boom" } },
      text: "Error al conectar con Google: boom",
    },
    {
      button: "Registrar negocio con Apple",
      answer: { error: { message: "Unsupported provider: provider is not enabled" } },
      text: "Apple Sign In no está habilitado. Contacta soporte.",
    },
    {
      button: "Registrar negocio con Apple",
      answer: { error: { message: "boom" } },
      text: "Error al conectar con Apple: boom",
    },
    {
      button: "Registrar negocio con Google",
      thrown: new TypeError("Failed to fetch"),
      text: "No pudimos abrir Google. Verifica tu conexión e inténtalo de nuevo.",
    },
    {
      button: "Registrar negocio con Google",
      thrown: new Error("odd"),
      text: "No se pudo iniciar Google OAuth. Intenta de nuevo.",
    },
    {
      button: "Registrar negocio con Apple",
      thrown: new TypeError("Failed to fetch"),
      text: "Error inesperado al conectar con Apple.",
    },
    {
      button: "Registrar proveedor con Google",
      answer: { error: null },
      text: "No se pudo iniciar Google OAuth. Intenta de nuevo.",
    },
    {
      button: "Registrar proveedor con Apple",
      answer: { error: null },
      text: "Error inesperado al conectar con Apple.",
    },
  ])("$button: $text", async ({ button, answer, thrown, text }) => {
    if (thrown) signInWithOAuth.mockRejectedValue(thrown);
    else signInWithOAuth.mockResolvedValue({ data: { provider: "x", url: null }, ...answer });
    render(<RegisterPage />);
    fireEvent.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(text));
    expect(screen.getByRole("button", { name: button })).toHaveProperty("disabled", false);
    expect(openExternalUrl).not.toHaveBeenCalled();
  });

  it("removes stale sessions before a start", async () => {
    window.localStorage.setItem("sb-127-auth-token", "old");
    signInWithOAuth.mockResolvedValue({ data: { provider: "google", url: PROVIDER_PAGE }, error: null });
    vi.mocked(openExternalUrl).mockResolvedValue();
    render(<RegisterPage />);
    fireEvent.click(screen.getByRole("button", { name: "Registrar negocio con Google" }));
    await waitFor(() => expect(signInWithOAuth).toHaveBeenCalled());
    expect(window.localStorage.getItem("sb-127-auth-token")).toBeNull();
  });
});

describe("the web registration link", () => {
  it.each([
    ["https://app.example.test/", "https://app.example.test/register"],
    ["", `${ORIGIN}/register`],
  ])("with the hosted origin %j points at %s", (origin, href) => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", origin);
    render(<RegisterPage />);
    expect(screen.getByRole("link", { name: "Abrir registro web" })).toHaveProperty("href", href);
  });
});
