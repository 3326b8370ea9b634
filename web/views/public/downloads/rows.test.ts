import { describe, expect, it, vi } from "vitest";
import { DOWNLOAD_TABS, countLine, tabRows, type DownloadTab, type DownloadVersion } from "./rows";

function rec(platform: string, fields: Partial<DownloadVersion> = {}): DownloadVersion {
  return {
    id: `${platform}-${fields.version ?? "1"}`,
    app_type: "business",
    platform,
    version: "1",
    label: null,
    download_url: `https://dl.example/${platform}`,
    file_path: null,
    is_active: true,
    is_latest: false,
    release_notes: null,
    ...fields,
  };
}

const tab = (id: DownloadTab["id"]) => DOWNLOAD_TABS.find((t) => t.id === id)!;
const custom: DownloadTab = { id: "orders", label: "x", title: "x", description: "x", platforms: ["watch_os", "web"] };

describe("tabRows", () => {
  const cases: {
    name: string;
    tab: DownloadTab;
    records: DownloadVersion[];
    rows: { id: string; label: string; line: string; href: string | null; external: boolean }[];
  }[] = [
    {
      name: "the later record of a platform wins only when it is the latest",
      tab: tab("client"),
      records: [
        rec("android_store", { version: "1" }),
        rec("android_store", { version: "2", is_latest: true }),
        rec("ios_store", { version: "1" }),
        rec("ios_store", { version: "2" }),
      ],
      rows: [
        {
          id: "android_store-2",
          label: "Play Store",
          line: "Android",
          href: "https://dl.example/android_store",
          external: true,
        },
        { id: "ios_store-1", label: "App Store", line: "iPhone", href: "https://dl.example/ios_store", external: true },
      ],
    },
    {
      name: "records of platforms the tab does not show are ignored; missing ones get placeholders",
      tab: tab("delivery"),
      records: [rec("android_apk", { label: "APK Android" }), rec("windows")],
      rows: [
        { id: "delivery-android_store-placeholder", label: "Play Store", line: "Android", href: null, external: false },
        { id: "delivery-ios_store-placeholder", label: "App Store", line: "iPhone", href: null, external: false },
      ],
    },
    {
      name: "the web row falls back to the sign-in page; a local path stays in the window",
      tab: tab("business"),
      records: [rec("macos", { label: "macOS (.dmg)" }), rec("windows", { download_url: "/descargas/tallyvine.exe" })],
      rows: [
        {
          id: "business-web-placeholder",
          label: "Web Dashboard",
          line: "Desde el navegador",
          href: "/login",
          external: false,
        },
        {
          id: "macos-1",
          label: "macOS (.dmg)",
          line: "Descarga para Mac",
          href: "https://dl.example/macos",
          external: true,
        },
        {
          id: "windows-1",
          label: "Windows",
          line: "Descarga para PC",
          href: "/descargas/tallyvine.exe",
          external: false,
        },
      ],
    },
    {
      name: "a record without an address is not available",
      tab: tab("scanner"),
      records: [
        rec("android_store", { download_url: null, label: "Google Play" }),
        rec("ios_store", { download_url: "  " }),
      ],
      rows: [
        { id: "android_store-1", label: "Google Play", line: "Android", href: null, external: false },
        { id: "ios_store-1", label: "App Store", line: "iPhone", href: null, external: false },
      ],
    },
    {
      name: "a platform outside the table shows its key, no line, when the tab lists it",
      tab: custom,
      records: [rec("watch_os"), rec("web", { download_url: "http://127.0.0.1/app" })],
      rows: [
        { id: "watch_os-1", label: "watch_os", line: "", href: "https://dl.example/watch_os", external: true },
        {
          id: "web-1",
          label: "Web Dashboard",
          line: "Desde el navegador",
          href: "http://127.0.0.1/app",
          external: true,
        },
      ],
    },
  ];

  it.each(cases)("$name", ({ tab: t, records, rows }) => {
    expect(
      tabRows(t, records).map(({ id, label, line, href, external }) => ({ id, label, line, href, external })),
    ).toEqual(rows);
  });

  it("uses the fallback colour for a platform outside the table", () => {
    expect(tabRows(custom, [rec("watch_os")])[0]).toMatchObject({ color: "#9898a8", knownPlatform: false });
  });
});

describe("countLine", () => {
  it.each([
    { available: 1, total: 3, line: "1 de 3 plataformas disponibles" },
    { available: 0, total: 2, line: "0 de 2 plataformas disponibles" },
    { available: 1, total: 1, line: "1 de 1 plataforma disponible" },
    { available: 0, total: 1, line: "0 de 1 plataforma disponible" },
  ])("$line", ({ available, total, line }) => {
    const rows = Array.from({ length: total }, (_, i) => ({ href: i < available ? "/x" : null }));
    expect(countLine(rows as never)).toBe(line);
  });
});

describe("this build's downloads", () => {
  it("offers the web dashboard and the macOS build for businesses, and store rows to come elsewhere", async () => {
    vi.stubEnv("NEXT_PUBLIC_SUPABASE_URL", "http://127.0.0.1:17621/");
    vi.resetModules();
    const { DOWNLOAD_VERSIONS } = await import("./versions");
    vi.unstubAllEnvs();
    const business = tabRows(tab("business"), DOWNLOAD_VERSIONS.business);
    expect(business.map((r) => [r.label, r.href === null ? null : r.external ? "external" : r.href])).toEqual([
      ["Web Dashboard", "/dashboard"],
      ["macOS (.dmg)", "external"],
      ["Windows", null],
    ]);
    expect(business[1].href).toMatch(
      /^http:\/\/127\.0\.0\.1:17621\/storage\/v1\/object\/public\/downloads\/[^/]+\.dmg$/,
    );
    for (const id of ["delivery", "client", "scanner", "orders"] as const) {
      const rows = tabRows(tab(id), DOWNLOAD_VERSIONS[id]);
      expect(rows.map((r) => [r.platform, r.href])).toEqual([
        ["android_store", null],
        ["ios_store", null],
      ]);
    }
  });
});
