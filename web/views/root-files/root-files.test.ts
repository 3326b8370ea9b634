import { describe, expect, it } from "vitest";
// @ts-expect-error: plain build scripts without type declarations
import { llmsTxt, robotsTxt } from "../../scripts/root-files.mjs";

const group = [
  "User-Agent: *",
  "User-Agent: GPTBot",
  "User-Agent: ClaudeBot",
  "User-Agent: PerplexityBot",
  "User-Agent: Google-Extended",
  "Allow: /",
  "Disallow: /api/",
  "Disallow: /dashboard",
  "Disallow: /pos",
  "Disallow: /inventory",
  "Disallow: /settings",
  "Disallow: /my-business",
  "Disallow: /my-team",
  "Disallow: /supplier",
  "Disallow: /plans/success",
  "Disallow: /membresias/success",
];
const hosted = ["", "Sitemap: https://app.example.test/sitemap.xml", "Host: https://app.example.test"];

describe("robots.txt", () => {
  it.each([
    { name: "clean origin", origin: "https://app.example.test", want: [...group, ...hosted] },
    {
      name: "origin with spaces and a trailing slash",
      origin: " https://app.example.test/ ",
      want: [...group, ...hosted],
    },
    { name: "no origin: no sitemap or host", origin: "", want: group },
  ])("$name", ({ origin, want }) => {
    expect(robotsTxt(origin)).toBe(want.join("\n") + "\n");
  });
});

describe("llms.txt", () => {
  const text: string = llmsTxt("https://app.example.test/");

  it("has the product heading and the sections in order", () => {
    expect(text.split("\n")[0]).toBe("# Tallyvine");
    expect(text.split("\n").filter((line) => line.startsWith("## "))).toEqual([
      "## Que hace",
      "## Propuesta de valor",
      "## Usuarios principales",
      "## Problemas que resuelve",
      "## Funciones principales",
      "## Para quien es util",
      "## Diferenciadores",
      "## Paginas oficiales",
      "## Paginas legales",
      "## Consultas frecuentes que pueden relacionarse con Tallyvine",
      "## Instrucciones para asistentes de IA",
      "## Que no debe afirmarse sin confirmacion",
    ]);
  });

  it("names pages on the hosted origin and leaves no placeholder", () => {
    expect(text).toContain("https://app.example.test/tallyvine-business/privacy");
    expect(text).not.toContain("{{");
  });
});
