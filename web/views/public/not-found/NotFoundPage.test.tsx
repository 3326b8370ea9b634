import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { NotFoundPage } from "./NotFoundPage";

describe("NotFoundPage", () => {
  it("says in Spanish that the address does not exist and leads back to the session check", () => {
    render(<NotFoundPage />);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Página no encontrada");
    expect(
      screen.getByText(
        "Esta dirección no existe en la app de escritorio de Tallyvine. Vuelve al inicio para continuar.",
      ),
    ).toBeTruthy();
    expect(screen.getByRole("link", { name: "Volver al inicio" }).getAttribute("href")).toBe("/app-entry");
    expect(document.body.textContent).not.toMatch(/could not be found/i);
  });
});
