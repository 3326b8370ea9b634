import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { openExternalUrl } from "@/runtime/bridge/open-external-url";
import { CookiesPage } from "@/views/public/cookies/CookiesPage";
import { LandingFooter } from "./LandingFooter";
import { PRODUCT_SUPPORT_URL } from "./site";

// Rendering a whole page and querying it by role takes 1-2 s of jsdom work on a
// loaded 2-core machine: these cases have a timeout of their own rather than
// racing vitest's 5 s default.
const SLOW_RENDER_MS = 20_000;

vi.mock("@/runtime/bridge/open-external-url", () => ({ openExternalUrl: vi.fn(async () => {}) }));

const HOSTED = "https://app.example.test";

beforeEach(() => {
  vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", `${HOSTED}/`);
  return () => vi.unstubAllEnvs();
});

const linksOf = (group: string) =>
  within(screen.getByRole("navigation", { name: group }))
    .getAllByRole("link")
    .map((a) => [a.textContent, a.getAttribute("href")]);

describe("LandingFooter", { timeout: SLOW_RENDER_MS }, () => {
  it("lists the legal pages of the three apps and the cookie policy", () => {
    render(<LandingFooter />);
    expect(linksOf("Legal")).toEqual([
      ["Clientes · Términos", "/tallyvine/terms"],
      ["Clientes · Privacidad", "/tallyvine/privacy"],
      ["Clientes · Eliminar datos", "/tallyvine/data-deletion"],
      ["Negocios · Términos", "/tallyvine-business/terms"],
      ["Negocios · Privacidad", "/tallyvine-business/privacy"],
      ["Negocios · Eliminar datos", "/tallyvine-business/data-deletion"],
      ["Delivery · Términos", "/tallyvine-delivery/terms"],
      ["Delivery · Privacidad", "/tallyvine-delivery/privacy"],
      ["Delivery · Eliminar datos", "/tallyvine-delivery/data-deletion"],
      ["Cookies", "/cookies"],
    ]);
    expect(linksOf("Enlaces legales")).toEqual([
      ["Términos", "/tallyvine-business/terms"],
      ["Privacidad", "/tallyvine-business/privacy"],
      ["Eliminar datos", "/tallyvine-business/data-deletion"],
    ]);
    expect(linksOf("Producto").map(([label]) => label)).toEqual([
      "Características",
      "Planes y Precios",
      "Descargas",
      "Reclutamiento",
      "Para Negocios",
    ]);
    expect(linksOf("Recursos")[0]).toEqual(["Documentación de uso", "/documentacion"]);
  });

  it("opens the hosted site's own pages in the system browser at the hosted origin, with the same path", async () => {
    render(<LandingFooter />);
    expect([...linksOf("Producto"), ...linksOf("Compañía"), ...linksOf("Recursos")]).toEqual([
      ["Características", `${HOSTED}/#hero`],
      ["Planes y Precios", `${HOSTED}/pricing`],
      ["Descargas", "/downloads"],
      ["Reclutamiento", `${HOSTED}/recruitment`],
      ["Para Negocios", `${HOSTED}/#business`],
      ["Nuestra Misión", `${HOSTED}/#mission`],
      ["Por qué Tallyvine", `${HOSTED}/#why-us`],
      ["Cómo Funciona", `${HOSTED}/#how-it-works`],
      ["Documentación de uso", "/documentacion"],
      ["Guía Instructiva", `${HOSTED}/instructive-guide`],
      ["Blog", `${HOSTED}/blog`],
      ["Preguntas Frecuentes", `${HOSTED}/#faq`],
      ["Centro de Ayuda", "https://soporte.orvexsolutions.com"],
      ["Estado del Servicio", PRODUCT_SUPPORT_URL],
      ["Portal de Empleos", `${HOSTED}/recruitment`],
    ]);
    const blog = screen.getByRole("link", { name: "Blog" });
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    fireEvent(blog, click);
    expect(click.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(openExternalUrl).toHaveBeenCalledWith(`${HOSTED}/blog`));
  });

  it("leads the product mark home to the session check, not to the hosted landing page", () => {
    render(<LandingFooter />);
    expect(screen.getByRole("link", { name: "Tallyvine" }).getAttribute("href")).toBe("/app-entry");
  });

  it("shows the hosted-only pages as plain text when no hosted origin is configured", () => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", " ");
    render(<LandingFooter />);
    expect(within(screen.getByRole("navigation", { name: "Compañía" })).queryAllByRole("link")).toEqual([]);
    expect(screen.getByText("Blog").closest("a")).toBeNull();
  });

  it("hands outside addresses to the system opener and keeps the window on the page", async () => {
    render(<LandingFooter />);
    for (const name of ["Twitter", "Instagram", "LinkedIn", "GitHub"]) {
      expect(screen.getByRole("link", { name }).getAttribute("target")).toBe("_blank");
    }
    const help = screen.getByRole("link", { name: /Centro de Ayuda Tallyvine/ });
    const event = new MouseEvent("click", { bubbles: true, cancelable: true });
    fireEvent(help, event);
    expect(event.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(openExternalUrl).toHaveBeenCalledWith(PRODUCT_SUPPORT_URL));
  });
});

describe("CookiesPage", { timeout: SLOW_RENDER_MS }, () => {
  it("shows the policy, its four kinds of cookies and the footer", () => {
    const { container } = render(<CookiesPage />);
    expect(container.querySelector("main")!.classList.contains("tallyvine-public-scroll-page")).toBe(true);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Política de Cookies");
    for (const heading of ["Cookies necesarias", "Preferencias", "Analítica operativa", "Pagos y seguridad"]) {
      expect(screen.getByRole("heading", { name: heading })).toBeTruthy();
    }
    expect(screen.getByRole("link", { name: "Volver al inicio" }).getAttribute("href")).toBe("/app-entry");
    expect(screen.getByText("Apariencia")).toBeTruthy();
    expect(screen.getByRole("navigation", { name: "Legal" })).toBeTruthy();
  });
});
