// Minimal opener so that the public pages can hand addresses to the system browser.
// The desktop bridge's own version (with the shell's fallback openers) replaces it.
import { invoke } from "@/lib/shell";

/** Opens `url` outside the window; rejects when the shell could not open it. */
export async function openExternalUrl(url: string): Promise<void> {
  const target = url.trim();
  if (target === "") return;
  await invoke("open_external_url", { url: target });
}
