// Where the public pages lead when a target is not in this bundle.
import { normaliseOrigin } from "@/views/bridge/hosted-url";

/**
 * The local start of the signed-in or signed-out flow: the "home" of the app.
 * The bundle has no page for "/", which is the hosted site's landing page.
 */
export const APP_HOME = "/app-entry";

/**
 * The address of a page that lives only on the hosted site (the landing page and
 * its anchors, prices, blog, recruitment, the instructive guide): the hosted web
 * origin with the same path. Null when the origin is not configured, since the
 * page then exists nowhere the app can reach.
 */
export function hostedPageUrl(path: string): string | null {
  // Read through the literal name so that the build inlines the value.
  const origin = normaliseOrigin(process.env.NEXT_PUBLIC_DESKTOP_WEB_ORIGIN);
  return origin === "" ? null : origin + path;
}
