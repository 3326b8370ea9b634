// The builds published for download, fixed when the bundle is built.
import type { AppType, DownloadVersion } from "./rows";

const DB_URL = (process.env.NEXT_PUBLIC_SUPABASE_URL ?? "").trim().replace(/\/+$/, "");
const MACOS_FILE = "Tallyvine-1.0.0-universal.dmg";

/** An address in the database service's public storage folder "downloads". */
function publicDownload(file: string): string | null {
  return DB_URL === "" ? null : `${DB_URL}/storage/v1/object/public/downloads/${encodeURIComponent(file)}`;
}

function record(
  app: AppType,
  platform: string,
  fields: Partial<DownloadVersion> & Pick<DownloadVersion, "label">,
): DownloadVersion {
  return {
    id: `${app}-${platform}-1.0.0`,
    app_type: app,
    platform,
    version: "1.0.0",
    download_url: null,
    file_path: null,
    is_active: true,
    is_latest: true,
    release_notes: null,
    ...fields,
  };
}

const storeRecords = (app: AppType) => [
  record(app, "android_apk", { label: "APK Android" }),
  record(app, "android_store", { label: "Google Play" }),
  record(app, "ios_store", { label: "App Store" }),
];

export const DOWNLOAD_VERSIONS: Readonly<Record<AppType, readonly DownloadVersion[]>> = {
  business: [
    record("business", "macos", {
      label: "macOS (.dmg)",
      download_url: publicDownload(MACOS_FILE),
      file_path: MACOS_FILE,
      release_notes: "Primera versión de escritorio para macOS.",
    }),
    record("business", "tablet_apk", { label: "Tablet Android", version: "1.0.0" }),
    record("business", "web", { label: "Web Dashboard", download_url: "/dashboard" }),
  ],
  client: storeRecords("client"),
  delivery: storeRecords("delivery"),
  scanner: [],
  orders: [],
};
