import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { bridgedRoutes, localRoutes } from "./inventory";
// @ts-expect-error: plain build scripts without type declarations
import { inventoryProblems } from "../../scripts/gen-routes.mjs";
// @ts-expect-error: plain build scripts without type declarations
import { exportProblems } from "../../scripts/check-inventory.mjs";

describe("route inventory", () => {
  it("has 105 routes with the framework's not-found route, none listed twice", () => {
    const all = [...bridgedRoutes, ...localRoutes];
    expect(new Set(all).size).toBe(all.length);
    expect({ bridged: bridgedRoutes.length, local: localRoutes.length, total: all.length + 1 }).toEqual({
      bridged: 87,
      local: 17,
      total: 105,
    });
  });

  it("lists routes as absolute paths without a trailing slash and without /", () => {
    for (const route of [...bridgedRoutes, ...localRoutes]) expect(route).toMatch(/^(\/[a-z0-9-]+)+$/);
  });

  it("matches the route files under app/", () => {
    expect(inventoryProblems()).toEqual([]);
  });
});

describe("export check", () => {
  const dir = mkdtempSync(path.join(tmpdir(), "tv-export-"));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  function writeExport(skip: { route?: string; bridgeCard?: string; file?: string } = {}) {
    rmSync(dir, { recursive: true, force: true });
    for (const route of [...bridgedRoutes, ...localRoutes, "/_not-found", "/404"]) {
      if (route === skip.route) continue;
      const folder = path.join(dir, ...route.split("/").filter(Boolean));
      mkdirSync(folder, { recursive: true });
      const card = bridgedRoutes.includes(route) && route !== skip.bridgeCard ? "Cargando experiencia completa" : "";
      writeFileSync(path.join(folder, "index.html"), `<html><body>${card}</body></html>`);
    }
    for (const file of [
      "404.html",
      "desktop-version.json",
      "robots.txt",
      "llms.txt",
      "site.webmanifest",
      "desktop-offline-sw.js",
    ]) {
      if (file !== skip.file) writeFileSync(path.join(dir, file), "x");
    }
  }

  it.each([
    { name: "complete export", skip: {}, want: [] },
    {
      name: "missing bridged route",
      skip: { route: "/supplier/plans/success" },
      want: ["/supplier/plans/success: index.html missing"],
    },
    { name: "missing local route", skip: { route: "/auth/callback" }, want: ["/auth/callback: index.html missing"] },
    { name: "missing not-found route", skip: { route: "/_not-found" }, want: ["/_not-found: index.html missing"] },
    {
      name: "bridged page without the pre-rendered card",
      skip: { bridgeCard: "/pos" },
      want: ["/pos: the hand-off card is not in the exported HTML"],
    },
    { name: "missing root file", skip: { file: "robots.txt" }, want: ["/robots.txt: missing"] },
  ])("$name", ({ skip, want }) => {
    writeExport(skip);
    expect(exportProblems(dir)).toEqual(want);
  });

  it("names every same-origin link that leads to no page of the bundle", () => {
    writeExport();
    const links = [
      '<a href="/">home</a>',
      '<a href="/pricing/">precios</a>',
      "<a class='x' href='/#faq'>faq</a>",
      '<a href="../nothing">up</a>',
      '<a href="/cookies/">cookies</a>',
      '<a href="/tallyvine/terms?x=1&amp;y=2#contacto">terms</a>',
      '<a href="/desktop%2Dstart">start</a>',
      '<a href="/robots.txt">robots</a>',
      '<a href="#seccion">fragment</a>',
      '<a href="https://app.example.test/blog">blog</a>',
      '<a href="mailto:soporte@tallyvine.com">mail</a>',
      '<a href="//elsewhere.example/x">other origin</a>',
    ];
    writeFileSync(path.join(dir, "cookies", "index.html"), `<html><body>${links.join("")}</body></html>`);
    expect(exportProblems(dir)).toEqual([
      '/cookies/: the link "/" leads to no page of the bundle',
      '/cookies/: the link "/pricing/" leads to no page of the bundle',
      '/cookies/: the link "/#faq" leads to no page of the bundle',
      '/cookies/: the link "../nothing" leads to no page of the bundle',
    ]);
  });

  it("rejects a page for /", () => {
    writeExport();
    writeFileSync(path.join(dir, "index.html"), "<html></html>");
    expect(exportProblems(dir)).toEqual(["/index.html: the bundle must have no page for /"]);
  });
});
