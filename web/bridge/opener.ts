// A click on a link with target _blank and an http(s), mailto or tel address
// goes to the shell's open operation instead of opening a new window.
import type { ShellApi } from "./types";

export function installOpener(doc: Document, shell: ShellApi | undefined): void {
  if (!shell) return;
  const attach = () => {
    if (!doc.body) return;
    doc.body.addEventListener("click", (event) => {
      const start = event.target;
      const link = start instanceof Element ? start.closest("a") : null;
      if (!link) return;
      const address = link.href;
      if (!address || !/^(https?:\/\/|mailto:|tel:)/.test(address) || link.target !== "_blank") return;
      event.preventDefault();
      shell.invoke("opener.open_url", { url: address }).catch(() => {});
    });
  };
  if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", attach, { once: true });
  else attach();
}
