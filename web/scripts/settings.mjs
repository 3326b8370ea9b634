// Reads one profile of config/settings.json and maps it onto the page code's
// NEXT_PUBLIC_* variables. The native build reads the same file through CMake.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

export function loadSettings(profile) {
  const all = JSON.parse(readFileSync(path.join(root, "config", "settings.json"), "utf8"));
  const settings = all[profile];
  if (!settings) throw new Error(`unknown settings profile "${profile}" (known: release, test)`);
  return settings;
}

export function publicEnv(profile) {
  const s = loadSettings(profile);
  return {
    NEXT_PUBLIC_DESKTOP_WEB_ORIGIN: s.hosted_web_origin,
    NEXT_PUBLIC_SUPABASE_URL: s.db_url,
    NEXT_PUBLIC_SUPABASE_ANON_KEY: s.db_anon_key,
    NEXT_PUBLIC_SENTRY_DSN: s.error_reporting_dsn,
    NEXT_PUBLIC_SENTRY_ENVIRONMENT: profile,
    NEXT_PUBLIC_TALLYVINE_PRODUCT_SUPPORT_MAILBOX: s.product_support_mailbox,
    NEXT_PUBLIC_TALLYVINE_MAKER_SUPPORT_MAILBOX: s.maker_support_mailbox,
    NEXT_PUBLIC_TALLYVINE_PRODUCT_NAME: s.product_name,
    NEXT_PUBLIC_TALLYVINE_MAKER_NAME: s.maker_name,
    NEXT_PUBLIC_TALLYVINE_PROFILE: profile,
  };
}
