// Which download rows a tab shows, from the published build records of its app.

export type AppType = "delivery" | "client" | "business" | "scanner" | "orders";

export type DownloadVersion = {
  id: string;
  app_type: AppType;
  platform: string;
  version: string;
  label: string | null;
  /** An absolute address or a local path; null while the build is not out yet. */
  download_url: string | null;
  file_path: string | null;
  is_active: boolean;
  is_latest: boolean;
  release_notes: string | null;
};

export type PlatformInfo = { label: string; line: string; color: string };

export const PLATFORMS: Readonly<Record<string, PlatformInfo>> = {
  android_apk: { label: "Android", line: "Descarga directa (APK)", color: "#3DDC84" },
  android_store: { label: "Play Store", line: "Android", color: "#3DDC84" },
  ios_store: { label: "App Store", line: "iPhone", color: "#A2AAAD" },
  windows: { label: "Windows", line: "Descarga para PC", color: "#0078D4" },
  macos: { label: "macOS", line: "Descarga para Mac", color: "#A2AAAD" },
  tablet_apk: { label: "Tablet Android", line: "APK para tablet", color: "#3DDC84" },
  web: { label: "Web Dashboard", line: "Desde el navegador", color: "#818cf8" },
};

/** Any platform key outside the table: its own key as label, no line, the fallback icon. */
export function platformInfo(key: string): PlatformInfo & { known: boolean } {
  const known = Object.prototype.hasOwnProperty.call(PLATFORMS, key);
  return known ? { ...PLATFORMS[key], known } : { label: key, line: "", color: "#9898a8", known };
}

export type DownloadTab = {
  id: AppType;
  label: string;
  title: string;
  description: string;
  platforms: readonly string[];
};

export const DOWNLOAD_TABS: readonly DownloadTab[] = [
  {
    id: "delivery",
    label: "Repartidores",
    title: "App de Delivery",
    description:
      "Gestiona tus rutas y entregas en tiempo real. Genera ingresos haciendo entregas con Tallyvine directamente desde tu smartphone.",
    platforms: ["android_store", "ios_store"],
  },
  {
    id: "client",
    label: "Compradores",
    title: "App para Compradores",
    description: "Compra en colmados y negocios locales con entrega rápida a tu puerta. Disponible para Android e iOS.",
    platforms: ["android_store", "ios_store"],
  },
  {
    id: "business",
    label: "Negocios",
    title: "App para Negocios y Proveedores",
    description:
      "Administra tu colmado, negocio o empresa proveedora. Inventario, ventas, pedidos y finanzas en un solo panel. Disponible para web, macOS y Windows.",
    platforms: ["web", "macos", "windows"],
  },
  {
    id: "scanner",
    label: "Shelfvine",
    title: "Shelfvine",
    description:
      "Escanea productos, revisa precios y actualiza inventario desde el teléfono. Disponible para negocios y empresas con plan Pro o superior.",
    platforms: ["android_store", "ios_store"],
  },
  {
    id: "orders",
    label: "Tillvine",
    title: "Tillvine",
    description:
      "Recibe y procesa pedidos online, órdenes de catálogo y flujos B2B/B2C desde móvil o tablet. Optimizada para operación tablet-first.",
    platforms: ["android_store", "ios_store"],
  },
];

export const INITIAL_TAB: AppType = "business";

export type DownloadRow = {
  id: string;
  platform: string;
  label: string;
  line: string;
  color: string;
  knownPlatform: boolean;
  version: string;
  /** Null for a row that is not available yet. */
  href: string | null;
  /** True when the address leaves the app (it begins with "http"). */
  external: boolean;
};

function placeholder(app: AppType, platform: string): DownloadVersion {
  return {
    id: `${app}-${platform}-placeholder`,
    app_type: app,
    platform,
    version: "",
    label: platformInfo(platform).label,
    download_url: platform === "web" ? "/login" : null,
    file_path: null,
    is_active: false,
    is_latest: false,
    release_notes: null,
  };
}

/**
 * One row per platform of the tab, in the tab's order: the first record of that
 * platform, or a later one marked as the latest; a placeholder when there is none.
 * Records of other platforms are ignored.
 */
export function tabRows(tab: DownloadTab, records: readonly DownloadVersion[]): DownloadRow[] {
  return tab.platforms.map((platform) => {
    let chosen: DownloadVersion | undefined;
    for (const record of records) {
      if (record.platform !== platform) continue;
      if (!chosen || record.is_latest) chosen = record;
    }
    const record = chosen ?? placeholder(tab.id, platform);
    const info = platformInfo(platform);
    const href = record.download_url && record.download_url.trim() !== "" ? record.download_url.trim() : null;
    return {
      id: record.id,
      platform,
      label: record.label ?? info.label,
      line: info.line,
      color: info.color,
      knownPlatform: info.known,
      version: record.version,
      href,
      external: href !== null && href.startsWith("http"),
    };
  });
}

/** "1 de 3 plataformas disponibles". */
export function countLine(rows: readonly DownloadRow[]): string {
  const available = rows.filter((row) => row.href !== null).length;
  const plural = rows.length === 1 ? "" : "s";
  return `${available} de ${rows.length} plataforma${plural} disponible${plural}`;
}
