import { describe, expect, it } from "vitest";
import { DOCUMENTATION_BLOCKS } from "./data";
import { normalizeSearchText, resultLine, searchDocumentation } from "./search";
import type { DocumentationBlock, DocumentationEntry } from "./types";

function entry(id: string, fields: Partial<DocumentationEntry> = {}): DocumentationEntry {
  return { id, title: id, subtitle: "", keywords: [], summary: "", details: [], tips: [], ...fields };
}

const shared = entry("planes", { title: "Planes y Precios", summary: "Comparativa de suscripciones" });
const BLOCKS: DocumentationBlock[] = [
  {
    id: "supplier",
    title: "Proveedores",
    description: "",
    entries: [shared, entry("catalogo", { title: "Catálogo", details: ["Precios por volumen"] })],
  },
  {
    id: "business",
    title: "Negocios",
    description: "",
    entries: [
      shared,
      entry("fiao", { title: "FIAO", keywords: ["crédito", "abonos"] }),
      entry("config", { title: "Configuración", tips: ["Prueba la impresora"] }),
      entry("pos", { subtitle: "Caja", summary: "Cobro rápido", keywords: ["Código de barras"] }),
    ],
  },
];

describe("searchDocumentation", () => {
  const cases: { name: string; query: string; supplier: string[]; business: string[]; line: string }[] = [
    {
      name: "empty query shows everything",
      query: "",
      supplier: ["planes", "catalogo"],
      business: ["planes", "fiao", "config", "pos"],
      line: "Puedes buscar por subtítulos, módulos, palabras clave o tareas comunes.",
    },
    {
      name: "blank query counts as empty",
      query: "   ",
      supplier: ["planes", "catalogo"],
      business: ["planes", "fiao", "config", "pos"],
      line: "Puedes buscar por subtítulos, módulos, palabras clave o tareas comunes.",
    },
    {
      name: "unaccented query finds accented text",
      query: "credito",
      supplier: [],
      business: ["fiao"],
      line: "1 resultado para tu búsqueda.",
    },
    {
      name: "accented query finds it as well",
      query: "crédito",
      supplier: [],
      business: ["fiao"],
      line: "1 resultado para tu búsqueda.",
    },
    {
      name: "letter case does not matter",
      query: "CONFIGURACION",
      supplier: [],
      business: ["config"],
      line: "1 resultado para tu búsqueda.",
    },
    {
      name: "details are searched",
      query: "volumen",
      supplier: ["catalogo"],
      business: [],
      line: "1 resultado para tu búsqueda.",
    },
    {
      name: "tips are searched",
      query: "impresora",
      supplier: [],
      business: ["config"],
      line: "1 resultado para tu búsqueda.",
    },
    {
      name: "subtitle, summary and keywords are searched",
      query: "caja rapido codigo",
      supplier: [],
      business: ["pos"],
      line: "1 resultado para tu búsqueda.",
    },
    {
      name: "two words need both in one entry",
      query: "credito impresora",
      supplier: [],
      business: [],
      line: "0 resultados para tu búsqueda.",
    },
    {
      name: "two words found in one entry",
      query: "abonos  FIAO",
      supplier: [],
      business: ["fiao"],
      line: "1 resultado para tu búsqueda.",
    },
    {
      name: "a shared entry counts once per block",
      query: "comparativa",
      supplier: ["planes"],
      business: ["planes"],
      line: "2 resultados para tu búsqueda.",
    },
    { name: "no match", query: "zzz", supplier: [], business: [], line: "0 resultados para tu búsqueda." },
  ];

  it.each(cases)("$name", ({ query, supplier, business, line }) => {
    const result = searchDocumentation(BLOCKS, query);
    expect(result.blocks.map((b) => b.entries.map((e) => e.id))).toEqual([supplier, business]);
    expect(result.total).toBe(supplier.length + business.length);
    expect(resultLine(query, result.total)).toBe(line);
  });

  it("normalises accents, case and surrounding space", () => {
    expect(normalizeSearchText("  Configuración ÑANDÚ ")).toBe("configuracion nandu");
  });
});

describe("the guide's content", () => {
  it("has the two blocks with their entries in order, the first two shared", () => {
    const [supplier, business] = DOCUMENTATION_BLOCKS;
    expect([supplier.id, supplier.title, business.id, business.title]).toEqual([
      "supplier",
      "Proveedores / Empresas",
      "business",
      "Negocios",
    ]);
    expect(supplier.entries.map((e) => `${e.id} ${e.title}`)).toEqual([
      "tallyvine-pricing-public Planes y Precios",
      "tallyvine-guide-blog-public Guía Instructiva y Blog",
      "proveedores-dashboard Dashboard",
      "proveedores-pedidos Pedidos",
      "proveedores-catalogo Catálogo",
      "proveedores-pos POS",
      "proveedores-clientes Clientes",
      "proveedores-delivery Delivery interno",
      "proveedores-cuentas-pagar Cuentas por Pagar",
      "proveedores-reportes Reportes",
      "proveedores-payouts-planes Payouts y Planes",
      "proveedores-mi-equipo Mi Equipo",
      "proveedores-automatizaciones Automatizaciones",
      "proveedores-cuentas-vinculadas Organización",
      "proveedores-configuracion-soporte Mi Empresa, Configuración y Soporte",
    ]);
    expect(business.entries.map((e) => `${e.id} ${e.title}`)).toEqual([
      "tallyvine-pricing-public Planes y Precios",
      "tallyvine-guide-blog-public Guía Instructiva y Blog",
      "negocios-dashboard Dashboard",
      "negocios-pos POS",
      "negocios-inventario Inventario",
      "negocios-ventas-online Ventas Online",
      "negocios-restaurante Restaurante",
      "negocios-clientes Clientes",
      "negocios-fiao FIAO",
      "negocios-proveedores-pedidos Proveedores y Pedidos B2B",
      "negocios-cuentas-pagar Cuentas por Pagar",
      "negocios-reportes Reportes",
      "negocios-mi-equipo Mi Equipo",
      "negocios-fidelidad-membresias Fidelidad y Membresías",
      "negocios-automatizaciones Automatizaciones",
      "negocios-cuentas-vinculadas Organización",
      "negocios-configuracion-soporte Configuración y Soporte",
    ]);
    expect(business.entries.slice(0, 2)).toEqual(supplier.entries.slice(0, 2));
  });

  it("keeps every entry within the limits on keywords, details and tips", () => {
    for (const e of DOCUMENTATION_BLOCKS.flatMap((b) => b.entries)) {
      expect(e.keywords.length, e.id).toBeGreaterThanOrEqual(4);
      expect(e.keywords.length, e.id).toBeLessThanOrEqual(9);
      expect(e.details.length, e.id).toBeGreaterThanOrEqual(3);
      expect(e.details.length, e.id).toBeLessThanOrEqual(31);
      expect([2, 3], e.id).toContain(e.tips.length);
      expect(e.summary.length, e.id).toBeGreaterThan(0);
    }
  });

  it("finds only the shared pricing entry for its own word, once in each block", () => {
    const result = searchDocumentation(DOCUMENTATION_BLOCKS, "Comparativa");
    expect(result.blocks.map((b) => b.entries.map((e) => e.id))).toEqual([
      ["tallyvine-pricing-public"],
      ["tallyvine-pricing-public"],
    ]);
    expect(resultLine("Comparativa", result.total)).toBe("2 resultados para tu búsqueda.");
  });

  it("finds the credit entries whether the query has its accent or not", () => {
    const ids = (q: string) =>
      searchDocumentation(DOCUMENTATION_BLOCKS, q).blocks.flatMap((b) => b.entries.map((e) => e.id));
    expect(ids("credito fiao")).toEqual(ids("CRÉDITO Fiao"));
    expect(ids("credito fiao")).toContain("negocios-fiao");
  });
});
