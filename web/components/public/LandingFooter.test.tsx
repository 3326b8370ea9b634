import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { openExternalUrl } from "@/runtime/bridge/open-external-url";
import { CookiesPage } from "@/views/public/cookies/CookiesPage";
import { LandingFooter } from "./LandingFooter";
import { PRODUCT_SUPPORT_URL } from "./site";

vi.mock("@/runtime/bridge/open-external-url", () => ({ openExternalUrl: vi.fn(async () => {}) }));

const linksOf = (group: string) =>
  within(screen.getByRole("navigation", { name: group }))
    .getAllByRole("link")
    .map((a) => [a.textContent, a.getAttribute("href")]);

describe("LandingFooter", () => {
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
    expect(linksOf("Compañía").map(([, href]) => href)).toEqual(["/#mission", "/#why-us", "/#how-it-works"]);
    expect(linksOf("Recursos")[0]).toEqual(["Documentación de uso", "/documentacion"]);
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

describe("CookiesPage", () => {
  it("shows the policy, its four kinds of cookies and the footer", () => {
    const { container } = render(<CookiesPage />);
    expect(container.querySelector("main")!.classList.contains("tallyvine-public-scroll-page")).toBe(true);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Política de Cookies");
    for (const heading of ["Cookies necesarias", "Preferencias", "Analítica operativa", "Pagos y seguridad"]) {
      expect(screen.getByRole("heading", { name: heading })).toBeTruthy();
    }
    expect(screen.getByRole("link", { name: "Volver al inicio" }).getAttribute("href")).toBe("/");
    expect(screen.getByText("Apariencia")).toBeTruthy();
    expect(screen.getByRole("navigation", { name: "Legal" })).toBeTruthy();
  });
});
