// Opens an address outside the window: the system browser or the mail client.
import { invoke } from "@/lib/shell";
import { isDesktopRuntime } from "./runtime";

export const OPEN_EXTERNAL_URL_FAILED = "La aplicación de escritorio no pudo abrir la URL externa.";

type Opener = (url: string) => Promise<unknown>;

// In order: the application's own command, which knows the addresses the app
// may hand out; the shell's open-with-default-handler operation, loaded lazily;
// and the same operation through the shell's page globals, for a page whose
// shell module failed to load.
const OPENERS: readonly Opener[] = [
  (url) => invoke("open_external_url", { url }),
  async (url) => (await import("@/lib/shell")).openUrl(url),
  async (url) => {
    const globals = window.__TALLYVINE__;
    if (typeof globals?.invoke !== "function") throw new Error("no shell globals");
    return globals.invoke("opener.open_url", { url });
  },
];

/**
 * Opens `url` outside the window. Resolves once some opener took it (at once for
 * an empty address); rejects when none could.
 */
export async function openExternalUrl(url: string): Promise<void> {
  const target = url.trim();
  if (target === "") return;
  if (!isDesktopRuntime()) {
    window.open(target, "_blank", "noopener,noreferrer");
    return;
  }
  for (const open of OPENERS) {
    try {
      await open(target);
      return;
    } catch {
      // The next opener may still manage.
    }
  }
  throw new Error(OPEN_EXTERNAL_URL_FAILED);
}
