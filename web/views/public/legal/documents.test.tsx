import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createClient } from "@/lib/supabase/client";
import { LEGAL_DOCUMENTS } from "./documents";
import { LegalPage } from "./LegalPage";
import type { LegalBlock } from "./types";

vi.mock("@/lib/supabase/client", () => ({ createClient: vi.fn() }));

// Section ids and titles of each page, in order, as the navigation shows them.
const SECTIONS: Record<string, string> = {
  "/tallyvine/terms":
    "aceptacion 1. Aceptación de los Términos|definiciones 2. Definiciones|descripcion-servicio 3. Descripción del Servicio|elegibilidad 4. Elegibilidad|cuentas 5. Cuentas de Usuario|pedidos 6. Pedidos y Compras|pagos 7. Pagos|credito-fiao 8. Sistema de Crédito (Fiao)|lealtad-puntos 9. Programa de Lealtad (Puntos)|entregas 10. Entregas|uso-aceptable 11. Uso Aceptable|propiedad-intelectual 12. Propiedad Intelectual|responsabilidad 13. Limitación de Responsabilidad|disputas 14. Disputas y Reclamaciones|ley-aplicable 15. Ley Aplicable|modificaciones 16. Modificaciones|contacto 17. Contacto",
  "/tallyvine/privacy":
    "introduccion 1. Introducción|responsable 2. Responsable del Tratamiento|informacion-recopilada 3. Información que Recopilamos|uso-informacion 4. Cómo Usamos la Información|base-legal 5. Base Legal del Tratamiento|terceros 6. Compartición de Datos con Terceros|credito-fiao 7. Sistema de Crédito (Fiao)|seguridad 8. Seguridad de los Datos|retencion 9. Retención de Datos|derechos 10. Sus Derechos de Privacidad|menores 11. Privacidad de Menores|almacenamiento-local 12. Almacenamiento Local|cambios 13. Cambios a esta Política|contacto 14. Contacto",
  "/tallyvine/data-deletion":
    "introduccion 1. Introducción|como-solicitar 2. Cómo Solicitar la Eliminación|datos-eliminados 3. Datos que se Eliminan|datos-retenidos 4. Datos que se Retienen|plazo 5. Plazo de Eliminación|consecuencias 6. Consecuencias de la Eliminación|contacto 7. Contacto",
  "/tallyvine-business/terms":
    "aceptacion 1. Aceptación de los Términos|definiciones 2. Definiciones|descripcion-servicio 3. Descripción del Servicio|ecosistema-apps 4. Apps del Ecosistema|elegibilidad 5. Elegibilidad y Requisitos|registro-cuenta 6. Registro y Cuenta del Negocio|roles-permisos 7. Roles y Permisos de Usuario|planes-suscripciones 8. Planes y Suscripciones|inventario-productos 9. Gestión de Inventario y Productos|punto-de-venta 10. Punto de Venta (POS/Caja)|gestion-pedidos 11. Gestión de Pedidos|clientes-fiao 12. Gestión de Clientes y Crédito (Fiao)|proveedores 13. Gestión de Proveedores|reportes 14. Reportes y Analytics|facturacion-pagos 15. Facturación, Suscripciones y Pagos|datos-clientes-negocio 16. Manejo de Datos de Clientes del Negocio|uso-aceptable 17. Uso Aceptable|propiedad-intelectual 18. Propiedad Intelectual|responsabilidad 19. Limitación de Responsabilidad|indemnizacion 20. Indemnización|suspension-terminacion 21. Suspensión y Terminación|ley-aplicable 22. Ley Aplicable|modificaciones 23. Modificaciones|contacto 24. Contacto",
  "/tallyvine-business/privacy":
    "introduccion 1. Introducción|responsable 2. Responsable del Tratamiento|datos-negocio 3. Datos del Negocio|datos-empleados 4. Datos de Empleados y Usuarios del Sistema|datos-clientes 5. Datos de Clientes del Negocio (Fiao/Crédito)|datos-inventario 6. Datos de Inventario y Productos|datos-transaccionales 7. Datos Transaccionales y Financieros|datos-proveedores 8. Datos de Proveedores|datos-apps 9. Datos de Apps Vinculadas|datos-automaticos 10. Datos Recopilados Automáticamente|uso-informacion 11. Cómo Usamos la Información|base-legal 12. Base Legal del Tratamiento|terceros 13. Compartición de Datos con Terceros|seguridad 14. Seguridad de los Datos|retencion 15. Retención de Datos|derechos 16. Sus Derechos de Privacidad|cambios 17. Cambios a esta Política|contacto 18. Contacto",
  "/tallyvine-business/data-deletion":
    "introduccion 1. Introducción|como-solicitar 2. Cómo Solicitar la Eliminación|requisito-previo 3. Requisito Previo|datos-eliminados 4. Datos que se Eliminan|datos-retenidos 5. Datos que se Retienen|apps-vinculadas 6. Impacto en Apps Vinculadas|plazo 7. Plazo de Eliminación|consecuencias 8. Consecuencias de la Eliminación|contacto 9. Contacto",
  "/tallyvine-delivery/terms":
    "aceptacion 1. Aceptación de los Términos|definiciones 2. Definiciones|descripcion-servicio 3. Descripción del Servicio|elegibilidad 4. Elegibilidad|registro-verificacion 5. Registro y Verificación|documentos-requeridos 6. Documentos Requeridos|tipos-vehiculo 7. Tipos de Vehículo y Restricciones|relacion-negocios 8. Relación con Negocios|entregas-responsabilidades 9. Entregas y Responsabilidades|manejo-efectivo 10. Manejo de Efectivo|ganancias-pagos 11. Ganancias y Pagos|ubicacion-rastreo 12. Ubicación y Rastreo GPS|uso-aceptable 13. Uso Aceptable|suspension-terminacion 14. Suspensión y Terminación|propiedad-intelectual 15. Propiedad Intelectual|responsabilidad 16. Limitación de Responsabilidad|ley-aplicable 17. Ley Aplicable|modificaciones 18. Modificaciones|contacto 19. Contacto",
  "/tallyvine-delivery/privacy":
    "introduccion 1. Introducción|responsable 2. Responsable del Tratamiento|informacion-recopilada 3. Información que Recopilamos|documentos-identidad 4. Documentos de Identidad|ubicacion-tiempo-real 5. Ubicación en Tiempo Real|uso-informacion 6. Cómo Usamos la Información|base-legal 7. Base Legal del Tratamiento|terceros 8. Compartición de Datos con Terceros|seguridad 9. Seguridad de los Datos|retencion 10. Retención de Datos|derechos 11. Sus Derechos de Privacidad|menores 12. Privacidad de Menores|cambios 13. Cambios a esta Política|contacto 14. Contacto",
  "/tallyvine-delivery/data-deletion":
    "introduccion 1. Introducción|como-solicitar 2. Cómo Solicitar la Eliminación|requisito-previo 3. Requisito Previo|datos-eliminados 4. Datos que se Eliminan|datos-retenidos 5. Datos que se Retienen|plazo 6. Plazo de Eliminación|consecuencias 7. Consecuencias de la Eliminación|contacto 8. Contacto",
};

const PAGES = [
  {
    route: "/tallyvine/terms",
    title: "Términos y Condiciones — Tallyvine",
    date: "11 de marzo de 2026",
    slug: "tallyvine-terms",
  },
  {
    route: "/tallyvine/privacy",
    title: "Política de Privacidad — Tallyvine",
    date: "11 de marzo de 2026",
    slug: "tallyvine-privacy",
  },
  {
    route: "/tallyvine/data-deletion",
    title: "Eliminación de Datos — Tallyvine",
    date: "12 de marzo de 2026",
    slug: "tallyvine-data-deletion",
  },
  {
    route: "/tallyvine-business/terms",
    title: "Términos y Condiciones — Tallyvine Negocios",
    date: "7 de mayo de 2026",
    slug: "tallyvine-business-terms",
  },
  {
    route: "/tallyvine-business/privacy",
    title: "Política de Privacidad — Tallyvine Negocios",
    date: "7 de mayo de 2026",
    slug: "tallyvine-business-privacy",
  },
  {
    route: "/tallyvine-business/data-deletion",
    title: "Eliminación de Datos — Tallyvine Negocios",
    date: "11 de mayo de 2026",
    slug: "tallyvine-business-data-deletion",
  },
  {
    route: "/tallyvine-delivery/terms",
    title: "Términos y Condiciones — Dropvine",
    date: "11 de marzo de 2026",
    slug: undefined,
  },
  {
    route: "/tallyvine-delivery/privacy",
    title: "Política de Privacidad — Dropvine",
    date: "11 de marzo de 2026",
    slug: undefined,
  },
  {
    route: "/tallyvine-delivery/data-deletion",
    title: "Eliminación de Datos — Dropvine",
    date: "11 de marzo de 2026",
    slug: undefined,
  },
];

function inlineTexts(block: LegalBlock): string[] {
  if (typeof block === "string") return [block];
  if ("h3" in block) return [block.h3];
  return [...("ul" in block ? block.ul : block.ol)];
}

function linksOf(route: string): string[] {
  const texts = LEGAL_DOCUMENTS[route].sections.flatMap((s) => s.blocks.flatMap(inlineTexts));
  return texts.flatMap((t) => Array.from(t.matchAll(/\]\(([^)\s]+)\)/g), (m) => m[1]));
}

afterEach(() => vi.mocked(createClient).mockReset());

describe("built-in legal documents", () => {
  it.each(PAGES)("$route: title, date, key and sections", ({ route, title, date, slug }) => {
    const doc = LEGAL_DOCUMENTS[route];
    expect({ title: doc.title, date: doc.lastUpdated, slug: doc.cmsSlug }).toEqual({ title, date, slug });
    expect(doc.sections.map((s) => `${s.id} ${s.title}`).join("|")).toBe(SECTIONS[route]);
    for (const section of doc.sections) expect(section.blocks.length, section.id).toBeGreaterThan(0);
  });

  it("repeats each navigation title as its heading, but for the loyalty section of the customers' terms", () => {
    const headings = Object.entries(LEGAL_DOCUMENTS).flatMap(([route, doc]) =>
      doc.sections.filter((s) => s.heading !== undefined).map((s) => [route, s.id, s.heading]),
    );
    expect(headings).toEqual([["/tallyvine/terms", "lealtad-puntos", "9. Programa de Lealtad (Puntos Tallyvine)"]]);
  });

  it.each(PAGES)("$route: its links lead to existing pages and sections", ({ route }) => {
    const links = linksOf(route);
    expect(links.some((l) => l.startsWith("mailto:"))).toBe(true);
    for (const link of links.filter((l) => l.startsWith("/") || l.startsWith("#"))) {
      const [path, fragment] = link.startsWith("#") ? [route, link.slice(1)] : link.split("#");
      if (path === "/cookies") continue;
      const target = LEGAL_DOCUMENTS[path];
      expect(target, link).toBeDefined();
      if (fragment)
        expect(
          target.sections.map((s) => s.id),
          link,
        ).toContain(fragment);
    }
    // Every page leads to at least one sibling page of the same app.
    const app = route.split("/")[1];
    expect(links.some((l) => l.startsWith(`/${app}/`) && !l.startsWith(route))).toBe(true);
  });

  it("links the delivery terms to the live-location section of the delivery privacy policy", () => {
    expect(linksOf("/tallyvine-delivery/terms")).toContain("/tallyvine-delivery/privacy#ubicacion-tiempo-real");
  });

  it.each(PAGES)("$route: rendered page reads its published text only when it has a key", async ({ route, slug }) => {
    const from = vi.fn(() => {
      const b = {
        select: () => b,
        eq: () => b,
        is: () => b,
        limit: () => b,
        maybeSingle: async () => ({ data: null, error: null }),
      };
      return b;
    });
    vi.mocked(createClient).mockReturnValue({ from } as never);
    const { container } = render(<LegalPage document={LEGAL_DOCUMENTS[route]} />);
    await act(async () => {});
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(LEGAL_DOCUMENTS[route].title);
    const ids = Array.from(container.querySelectorAll(".legal-document > section"), (s) => s.id);
    expect(ids).toEqual(LEGAL_DOCUMENTS[route].sections.map((s) => s.id));
    expect(from).toHaveBeenCalledTimes(slug ? 1 : 0);
    expect(vi.mocked(createClient)).toHaveBeenCalledTimes(slug ? 1 : 0);
  });
});
