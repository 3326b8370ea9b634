import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { DOCUMENTATION_BLOCKS } from "./data";
import { UsageDocumentationClient } from "./UsageDocumentationClient";

// Rendering a whole page and querying it by role takes 1-2 s of jsdom work on a
// loaded 2-core machine: these cases have a timeout of their own rather than
// racing vitest's 5 s default.
const SLOW_RENDER_MS = 20_000;

beforeEach(() => {
  Element.prototype.scrollIntoView = vi.fn();
});

const field = () => screen.getByRole("searchbox", { name: "Buscar por módulo o sesión" });

describe("UsageDocumentationClient", { timeout: SLOW_RENDER_MS }, () => {
  it("shows both blocks, the hint line and no clear button before a search", () => {
    const { container } = render(<UsageDocumentationClient blocks={DOCUMENTATION_BLOCKS} />);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Documentacion de Uso de Tallyvine");
    expect(screen.getByRole("status").textContent).toBe(
      "Puedes buscar por subtítulos, módulos, palabras clave o tareas comunes.",
    );
    expect(screen.queryByRole("button", { name: "Limpiar búsqueda" })).toBeNull();
    expect(within(container.querySelector("#bloque-supplier") as HTMLElement).getByText("15 módulos")).toBeTruthy();
    expect(within(container.querySelector("#bloque-business") as HTMLElement).getByText("17 módulos")).toBeTruthy();
    // The shared entries keep unique element ids.
    const ids = Array.from(container.querySelectorAll("article"), (a) => a.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids).toContain("tallyvine-pricing-public");
    expect(ids).toContain("negocios-fiao");
  });

  it("filters as the user types and clears again", () => {
    const { container } = render(<UsageDocumentationClient blocks={DOCUMENTATION_BLOCKS} />);
    fireEvent.change(field(), { target: { value: "restaurante comandas" } });
    expect(screen.getByRole("status").textContent).toBe("1 resultado para tu búsqueda.");
    const supplier = container.querySelector("#bloque-supplier") as HTMLElement;
    expect(within(supplier).getByText("No encontramos módulos en este bloque para la búsqueda actual.")).toBeTruthy();
    expect(screen.getByText("No hay resultados en este bloque.")).toBeTruthy();
    const business = container.querySelector("#bloque-business") as HTMLElement;
    expect(within(business).getByText("1 módulo")).toBeTruthy();
    expect(Array.from(container.querySelectorAll("article"), (a) => a.id)).toEqual(["negocios-restaurante"]);

    fireEvent.click(screen.getByRole("button", { name: "Limpiar búsqueda" }));
    expect((field() as HTMLInputElement).value).toBe("");
    expect(container.querySelectorAll("article")).toHaveLength(32);
  });

  it("scrolls the chosen entry of the index into view within its own block", () => {
    const { container } = render(<UsageDocumentationClient blocks={DOCUMENTATION_BLOCKS} />);
    const index = screen.getByRole("navigation", { name: "Índice de módulos" });
    const pricingButtons = within(index).getAllByRole("button", { name: /Planes y Precios/ });
    expect(pricingButtons).toHaveLength(2);
    const scrolled: Element[] = [];
    vi.mocked(Element.prototype.scrollIntoView).mockImplementation(function (this: Element) {
      scrolled.push(this);
    });
    fireEvent.click(pricingButtons[1]);
    expect(scrolled).toHaveLength(1);
    expect((container.querySelector("#bloque-business") as HTMLElement).contains(scrolled[0])).toBe(true);
    expect(Element.prototype.scrollIntoView).toHaveBeenCalledWith({ behavior: "smooth", block: "start" });
    // The focus leaves the index for the entry's heading.
    expect(scrolled[0].contains(document.activeElement)).toBe(true);
    expect(document.activeElement?.tagName).toMatch(/^H[1-6]$/);
    expect(document.activeElement?.textContent).toContain("Planes y Precios");
  });
});
