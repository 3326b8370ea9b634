"use client";

import { useState, type ReactNode } from "react";
import { SpinnerIcon } from "./icons";
import type { OAuthProvider } from "./oauth-registration";

export type { OAuthProvider } from "./oauth-registration";

/** Loads an address in the window itself; a seam for tests. */
export const windowNavigation = {
  assign(url: string): void {
    window.location.assign(url);
  },
};

interface Props {
  provider: OAuthProvider;
  /** The provider's mark, drawn on the server (see brand-marks). */
  mark: ReactNode;
  label: string;
  /** The page's own return address (the local callback with a `next` key). */
  returnTo?: string;
}

/**
 * One OAuth registration button: starts the provider's sign-in in the system
 * browser. What a press does is in oauth-registration, loaded with the press. The
 * button stays busy while the window is on its way to the provider.
 */
export function OAuthButton({ provider, mark, label, returnTo }: Props) {
  const [busy, setBusy] = useState(false);

  const start = async () => {
    setBusy(true);
    try {
      const { startOAuthRegistration } = await import("./oauth-registration");
      if ((await startOAuthRegistration(provider, returnTo, windowNavigation)) === "done") setBusy(false);
    } catch {
      // The registration's code could not be loaded; the button can be pressed again.
      setBusy(false);
    }
  };

  return (
    <button
      type="button"
      disabled={busy}
      onClick={() => void start()}
      className="inline-flex h-11 w-full items-center justify-center gap-2 rounded-lg border border-border bg-background text-sm font-medium transition-colors hover:bg-accent disabled:cursor-not-allowed disabled:opacity-60"
    >
      {busy ? <SpinnerIcon className="h-4 w-4 animate-spin" /> : mark}
      {busy ? "Redirigiendo…" : label}
    </button>
  );
}

export default OAuthButton;
