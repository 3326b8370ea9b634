// Development mode: puts the content security policy on the page as a meta
// element, since the development server's responses do not carry it.
import type { DevelopmentCspConfig } from "./types";

export function installDevelopmentCsp(doc: Document, config: DevelopmentCspConfig): void {
  const add = () => {
    const meta = doc.createElement("meta");
    meta.httpEquiv = "Content-Security-Policy";
    meta.content = config.policy;
    doc.head.prepend(meta);
  };
  if (doc.head) {
    add();
    return;
  }
  const watcher = new MutationObserver(() => {
    if (!doc.head) return;
    watcher.disconnect();
    add();
  });
  watcher.observe(doc, { childList: true, subtree: true });
}
