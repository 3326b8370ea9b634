import { describe, expect, it } from "vitest";
import { diagnosticsText } from "./diagnostics";
import { mutationSyncToast, posSyncToast, queuedOfflineToast } from "./offline-sync-toasts";

describe("diagnostics record", () => {
  it("has exactly the eight fields, in order, indented by two spaces", () => {
    const text = diagnosticsText({
      appVersion: "unknown",
      runtime: "desktop",
      pathname: "/login",
      search: "?next=%2Fpos",
      platform: "Linux x86_64",
      userAgent: "Mozilla/5.0",
      now: new Date(Date.UTC(2026, 11, 15, 7, 30, 0)),
    });
    expect(Object.entries(JSON.parse(text))).toEqual([
      ["appName", "Tallyvine"],
      ["appVersion", "unknown"],
      ["mode", "production"],
      ["runtime", "desktop"],
      ["route", "/login?next=%2Fpos"],
      ["platform", "Linux x86_64"],
      ["userAgent", "Mozilla/5.0"],
      ["timestamp", "2026-12-15T07:30:00.000Z"],
    ]);
    expect(text.split("\n")[1]).toBe('  "appName": "Tallyvine",');
  });
});

describe("offline sync toasts", () => {
  it.each([
    ["nothing queued", queuedOfflineToast(0), null],
    [
      "one change offline",
      queuedOfflineToast(1),
      {
        kind: "info",
        title: "1 cambio guardado offline",
        description: "Se subirán automáticamente cuando vuelva la conexión.",
      },
    ],
    [
      "three changes offline",
      queuedOfflineToast(3),
      {
        kind: "info",
        title: "3 cambios guardados offline",
        description: "Se subirán automáticamente cuando vuelva la conexión.",
      },
    ],

    [
      "mutations syncing, one",
      mutationSyncToast({ status: "syncing", pending: 1 }),
      { kind: "loading", title: "Subiendo cambios offline...", description: "1 pendiente por sincronizar." },
    ],
    [
      "mutations syncing, two",
      mutationSyncToast({ status: "syncing", pending: 2 }),
      { kind: "loading", title: "Subiendo cambios offline...", description: "2 pendientes por sincronizar." },
    ],
    [
      "mutations synced, one",
      mutationSyncToast({ status: "synced", pending: 0, synced: 1 }),
      { kind: "success", title: "Cambios offline sincronizados", description: "1 cambio subido a Supabase." },
    ],
    [
      "mutations synced, four",
      mutationSyncToast({ status: "synced", pending: 0, synced: 4 }),
      { kind: "success", title: "Cambios offline sincronizados", description: "4 cambios subidos a Supabase." },
    ],
    ["mutations synced, none", mutationSyncToast({ status: "synced", pending: 0, synced: 0 }), null],
    ["mutations synced, count absent", mutationSyncToast({ status: "synced", pending: 0 }), null],
    [
      "mutations error with text",
      mutationSyncToast({ status: "error", pending: 2, error: "HTTP 500" }),
      { kind: "error", title: "No se pudieron subir todos los cambios offline", description: "HTTP 500" },
    ],
    [
      "mutations error without text",
      mutationSyncToast({ status: "error", pending: 2 }),
      {
        kind: "error",
        title: "No se pudieron subir todos los cambios offline",
        description: "Revisa la conexión e intenta nuevamente.",
      },
    ],
    ["mutations idle", mutationSyncToast({ status: "idle", pending: 0 }), null],
    ["no record", mutationSyncToast(undefined), null],

    [
      "business sales syncing, one",
      posSyncToast({ status: "syncing", pending: 1 }, "negocio"),
      { kind: "loading", title: "Sincronizando ventas POS offline...", description: "1 venta de negocio pendiente." },
    ],
    [
      "supplier sales syncing, two",
      posSyncToast({ status: "syncing", pending: 2 }, "empresa"),
      { kind: "loading", title: "Sincronizando ventas POS offline...", description: "2 ventas de empresa pendientes." },
    ],
    [
      "business sales synced, one",
      posSyncToast({ status: "synced", pending: 0, synced: 1 }, "negocio"),
      { kind: "success", title: "Ventas POS offline sincronizadas", description: "1 venta de negocio subida." },
    ],
    [
      "supplier sales synced, five",
      posSyncToast({ status: "synced", pending: 0, synced: 5 }, "empresa"),
      { kind: "success", title: "Ventas POS offline sincronizadas", description: "5 ventas de empresa subidas." },
    ],
    ["sales synced, none", posSyncToast({ status: "synced", pending: 0, synced: 0 }, "negocio"), null],
    [
      "sales error",
      posSyncToast({ status: "error", pending: 1 }, "empresa"),
      {
        kind: "error",
        title: "Quedaron ventas POS offline pendientes",
        description: "Revisa la conexión e intenta nuevamente.",
      },
    ],
    ["sales idle", posSyncToast({ status: "idle", pending: 3 }, "negocio"), null],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toEqual(expected);
  });
});
