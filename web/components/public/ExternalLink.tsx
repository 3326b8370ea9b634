"use client";

import type { AnchorHTMLAttributes, MouseEvent } from "react";

type Props = Omit<AnchorHTMLAttributes<HTMLAnchorElement>, "href" | "target" | "rel"> & { href: string };

/**
 * A link to an address outside the app (a web page or a mail address). The window
 * must stay on the app, so a click hands the address to the system browser or the
 * mail client; the anchor keeps its address for the context menu and for assistive
 * technology. If no opener takes it, the link is opened as a plain new window.
 * The openers and the shell module behind them load with the first click, so a
 * page with such a link does not carry them in its first script.
 */
export function ExternalLink({ href, onClick, children, ...rest }: Props) {
  const handleClick = (event: MouseEvent<HTMLAnchorElement>) => {
    onClick?.(event);
    if (event.defaultPrevented) return;
    event.preventDefault();
    import("@/runtime/bridge/open-external-url")
      .then(({ openExternalUrl }) => openExternalUrl(href))
      .catch(() => {
        window.open(href, "_blank", "noopener,noreferrer");
      });
  };
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" onClick={handleClick} {...rest}>
      {children}
    </a>
  );
}
