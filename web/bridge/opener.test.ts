// Which link clicks the opener takes from the page and hands to the shell.
import { describe, expect, it, vi } from "vitest";
import { installOpener } from "./opener";
import type { ShellApi } from "./types";

describe("opener", () => {
  it.each([
    { name: "a web address in a new window", href: "https://tallyvine.com/ayuda", target: "_blank", taken: true },
    { name: "a mail address in a new window", href: "mailto:soporte@tallyvine.com", target: "_blank", taken: true },
    { name: "a phone number in a new window", href: "tel:+34600000000", target: "_blank", taken: true },
    { name: "a web address in the same window", href: "https://tallyvine.com/ayuda", target: "", taken: false },
    { name: "a script address in a new window", href: "javascript:alert(1)", target: "_blank", taken: false },
    { name: "a file in a new window", href: "file:///etc/passwd", target: "_blank", taken: false },
  ])("$name", ({ href, target, taken }) => {
    const shell = { invoke: vi.fn(async () => null) } as unknown as ShellApi;
    // A fresh body each time, so that no earlier case's listener is left on it.
    document.body.replaceWith(document.createElement("body"));
    installOpener(document, shell);
    document.body.innerHTML = `<a href="${href}" target="${target}"><span>enlace</span></a>`;
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    document.querySelector("span")!.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(taken);
    expect(vi.mocked(shell.invoke).mock.calls).toEqual(taken ? [["opener.open_url", { url: href }]] : []);
  });
});
