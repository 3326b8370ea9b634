import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const replace = vi.hoisted(() => vi.fn());
vi.mock("next/navigation", () => ({ useRouter: () => ({ replace: vi.fn(), push: vi.fn(), prefetch: vi.fn() }) }));
vi.mock("@/runtime/app-runtime/document-actions", () => ({
  replaceDocumentLocation: replace,
  reloadDocument: vi.fn(),
  assignDocumentLocation: vi.fn(),
}));
vi.mock("@/runtime/bridge/open-external-url", () => ({ openExternalUrl: vi.fn() }));
vi.mock("sonner", () => ({ toast: { error: vi.fn(), info: vi.fn() } }));
vi.mock("./password-sign-in", () => ({ passwordSignIn: vi.fn() }));
vi.mock("@/lib/supabase/client", () => ({ createClient: () => ({}) }));
vi.mock("@/lib/shell", () => ({ invoke: vi.fn(async () => "shell-state") }));

import { toast } from "sonner";
import { openExternalUrl } from "@/runtime/bridge/open-external-url";
import LoginPage from "./LoginPage";
import { passwordSignIn } from "./password-sign-in";
import { consumePendingSignIn } from "./pending-sign-in";

// Rendering a whole page and querying it by role takes 1-2 s of jsdom work on a
// loaded 2-core machine: these cases have a timeout of their own rather than
// racing vitest's 5 s default.
const SLOW_RENDER_MS = 20_000;

const HOSTED = "https://app.example.test";

beforeEach(() => {
  vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", `${HOSTED}/ `);
  window.history.replaceState(null, "", "/login");
  window.localStorage.clear();
  replace.mockReset();
  vi.mocked(toast.error).mockReset();
  vi.mocked(toast.info).mockReset();
  vi.mocked(openExternalUrl).mockReset();
  vi.mocked(passwordSignIn).mockReset();
});

afterEach(() => {
  vi.unstubAllEnvs();
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function fillAndSubmit(email = "ana@example.test", password = "secreta") {
  fireEvent.change(screen.getByLabelText("Correo Electrónico"), { target: { value: email } });
  fireEvent.change(screen.getByLabelText("Contraseña"), { target: { value: password } });
  fireEvent.click(screen.getByRole("button", { name: "Iniciar Sesión" }));
}

describe("the password form", { timeout: SLOW_RENDER_MS }, () => {
  it("signs in with the typed credentials and replaces the document with exactly the route", async () => {
    const answer = deferred<string>();
    vi.mocked(passwordSignIn).mockReturnValue(answer.promise);
    render(<LoginPage />);
    fillAndSubmit();
    const busy = await screen.findByRole("button", { name: "Iniciando Sesión..." });
    expect(busy).toHaveProperty("disabled", true);
    // The sign-in's code loads with the submission.
    await waitFor(() => expect(passwordSignIn).toHaveBeenCalled(), { timeout: 5000 });
    expect(vi.mocked(passwordSignIn).mock.calls[0].slice(1)).toEqual(["ana@example.test", "secreta"]);
    await act(async () => answer.resolve("/dashboard"));
    expect(replace).toHaveBeenCalledWith("/dashboard");
    expect(screen.getByRole("button", { name: "Iniciar Sesión" })).toHaveProperty("disabled", false);
  });

  it("shows a failure inline and as a toast, and keeps the form", async () => {
    vi.mocked(passwordSignIn).mockRejectedValue(new Error("Invalid login credentials"));
    render(<LoginPage />);
    fillAndSubmit();
    expect(await screen.findByRole("alert", {}, { timeout: 5000 })).toHaveProperty(
      "textContent",
      "Invalid login credentials",
    );
    expect(toast.error).toHaveBeenCalledWith("No se pudo iniciar sesión", { description: "Invalid login credentials" });
    expect(screen.getByLabelText("Correo Electrónico")).toHaveProperty("value", "ana@example.test");
    expect(replace).not.toHaveBeenCalled();
  });
});

describe("the error a return brings to the page", () => {
  it.each([
    ["auth_failed", "No se pudo completar la autenticación. Intenta de nuevo."],
    ["network_unavailable", "No hay conexión disponible para completar el login. Revisa internet y vuelve a intentar."],
    ["verification_failed", "verification_failed"],
    ["Acceso%2520denegado", "Acceso denegado"],
    ["100%25", "100%"],
  ])("%s shows %s for 7 seconds", async (value, text) => {
    window.history.replaceState(null, "", `/login?error=${value}`);
    render(<LoginPage />);
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(text, { duration: 7000 }));
    expect(toast.error).toHaveBeenCalledTimes(1);
  });

  it("shows no error toast for a second-factor stop, and says how to complete it", async () => {
    window.history.replaceState(null, "", "/login?mfa_required=1");
    render(<LoginPage />);
    // The toast library loads asynchronously; give a toast time to arrive.
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(toast.error).not.toHaveBeenCalled();
    expect(screen.getByRole("status").textContent).toBe(
      'Esta cuenta tiene verificación en dos pasos. Para completar el acceso, usa "Abrir login web".',
    );
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("says nothing of a second factor on a plain visit", async () => {
    render(<LoginPage />);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.queryByText(/verificación en dos pasos/)).toBeNull();
  });
});

describe("the web sign-in buttons", () => {
  it.each([
    {
      button: "Iniciar sesión con Google",
      query: { desktop_callback: "tallyvine://auth/callback?state=shell-state", desktop_provider: "google" },
    },
    {
      button: "Iniciar sesión con Apple",
      query: { desktop_callback: "tallyvine://auth/callback?state=shell-state", desktop_provider: "apple" },
    },
    { button: "Abrir login web", query: { desktop_callback: "tallyvine://auth/callback?state=shell-state" } },
  ])("$button opens the hosted sign-in with its return address", async ({ button, query }) => {
    const opened = deferred<void>();
    vi.mocked(openExternalUrl).mockReturnValue(opened.promise);
    render(<LoginPage />);
    fireEvent.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(openExternalUrl).toHaveBeenCalledTimes(1));
    // All three wait while one opens.
    for (const name of ["Iniciar sesión con Google", "Iniciar sesión con Apple", "Abrir login web"]) {
      expect(screen.getByRole("button", { name })).toHaveProperty("disabled", true);
    }
    const url = new URL(vi.mocked(openExternalUrl).mock.calls[0][0]);
    expect(`${url.origin}${url.pathname}`).toBe(`${HOSTED}/login`);
    expect(Object.fromEntries(url.searchParams)).toEqual(query);
    await act(async () => opened.resolve());
    expect(toast.info).toHaveBeenCalledWith("Abrimos el login web en el navegador del sistema.");
    expect(screen.getByRole("button", { name: "Abrir login web" })).toHaveProperty("disabled", false);
    // The return of this sign-in will be accepted.
    expect(consumePendingSignIn("shell-state")).toBe("web-sign-in");
  });

  it("reports a browser that cannot be opened and expects no return", async () => {
    vi.mocked(openExternalUrl).mockRejectedValue(new Error("no opener"));
    render(<LoginPage />);
    fireEvent.click(screen.getByRole("button", { name: "Abrir login web" }));
    await waitFor(() =>
      expect(toast.error).toHaveBeenCalledWith("No se pudo abrir el login web desde la app desktop."),
    );
    expect(consumePendingSignIn("shell-state")).toBeNull();
  });

  it("cannot build the address without a hosted origin", async () => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", "");
    render(<LoginPage />);
    fireEvent.click(screen.getByRole("button", { name: "Iniciar sesión con Apple" }));
    await waitFor(() =>
      expect(toast.error).toHaveBeenCalledWith("No se pudo abrir el login web desde la app desktop."),
    );
    expect(openExternalUrl).not.toHaveBeenCalled();
  });
});

describe("the page's links", () => {
  it.each([
    ["Volver", "/app-entry/"],
    // A hosted route: the hand-off must receive it exactly, without the export's slash.
    ["¿Olvidaste tu contraseña?", "/forgot-password"],
    ["Regístrate ahora", "/register/"],
    ["Documentación", "/documentacion/"],
    ["Términos", "/tallyvine-business/terms/"],
    ["Privacidad", "/tallyvine-business/privacy/"],
    ["Eliminar datos", "/tallyvine-business/data-deletion/"],
  ])("%s leads to %s", (name, href) => {
    render(<LoginPage />);
    expect(screen.getByRole("link", { name })).toHaveProperty("pathname", href);
  });
});

describe("the page's headings", () => {
  it("reads the brand panel's main heading before the card's heading", () => {
    render(<LoginPage />);
    expect(screen.getAllByRole("heading").map((h) => [h.tagName, h.textContent])).toEqual([
      ["H1", "Acceso operativo"],
      ["H2", "Iniciar sesión"],
    ]);
  });
});
