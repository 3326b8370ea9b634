"use client";

import { useState } from "react";
import { openExternalUrl } from "@/runtime/bridge/open-external-url";
import { isNetworkError } from "@/runtime/offline/connectivity";
import { AppleMark, GoogleMark } from "./brand-marks";
import { SpinnerIcon } from "./icons";
import { pageToast } from "./toasts";
import { clearStaleAuthStorage, resolveDesktopOAuthRedirect } from "./oauth";
import { markPendingSignIn } from "./pending-sign-in";

export type OAuthProvider = "google" | "apple";

const PROVIDER_TEXTS = {
  google: {
    fallbackLabel: "Continuar con Google",
    continueInBrowser: "Continúa con Google en el navegador seguro del sistema.",
    refused: (message: string) => `Error al conectar con Google: ${message}`,
    thrown: (failure: unknown) =>
      isNetworkError(failure)
        ? "No pudimos abrir Google. Verifica tu conexión e inténtalo de nuevo."
        : "No se pudo iniciar Google OAuth. Intenta de nuevo.",
  },
  apple: {
    fallbackLabel: "Continuar con Apple",
    continueInBrowser: "Continúa con Apple en el navegador seguro del sistema.",
    refused: (message: string) =>
      message.includes("provider is not enabled") || message.includes("Unsupported")
        ? "Apple Sign In no está habilitado. Contacta soporte."
        : `Error al conectar con Apple: ${message}`,
    thrown: () => "Error inesperado al conectar con Apple.",
  },
} as const;

/** Loads an address in the window itself; a seam for tests. */
export const windowNavigation = {
  assign(url: string): void {
    window.location.assign(url);
  },
};

interface Props {
  provider: OAuthProvider;
  label?: string;
  /** The page's own return address (the local callback with a `next` key). */
  returnTo?: string;
}

/** One OAuth registration button: starts the provider's sign-in in the system browser. */
export function OAuthButton({ provider, label, returnTo }: Props) {
  const [busy, setBusy] = useState(false);
  const texts = PROVIDER_TEXTS[provider];

  const start = async () => {
    setBusy(true);
    try {
      clearStaleAuthStorage();
      const { redirectTo, useNativeDesktopOAuth } = resolveDesktopOAuthRedirect(returnTo);
      markPendingSignIn("oauth-registration");
      // The database-service client is loaded when a registration starts.
      const { createClient } = await import("@/lib/supabase/client");
      const { data, error } = await createClient().auth.signInWithOAuth({
        provider,
        options: {
          redirectTo,
          skipBrowserRedirect: useNativeDesktopOAuth,
          ...(provider === "google" ? { queryParams: { prompt: "select_account" } } : {}),
        },
      });
      if (error) {
        pageToast.error(texts.refused(error.message));
        setBusy(false);
        return;
      }
      if (useNativeDesktopOAuth && data?.url) {
        try {
          await openExternalUrl(data.url);
        } catch {
          // Without a system browser the provider step runs in the window; the
          // button stays busy until the page is left.
          windowNavigation.assign(data.url);
          return;
        }
        pageToast.info(texts.continueInBrowser);
        setBusy(false);
      }
      // Otherwise the client library sends the window to the provider itself.
    } catch (failure) {
      setBusy(false);
      pageToast.error(texts.thrown(failure));
    }
  };

  return (
    <button
      type="button"
      disabled={busy}
      onClick={() => void start()}
      className="inline-flex h-11 w-full items-center justify-center gap-2 rounded-lg border border-border bg-background text-sm font-medium transition-colors hover:bg-accent disabled:cursor-not-allowed disabled:opacity-60"
    >
      {busy ? (
        <SpinnerIcon className="h-4 w-4 animate-spin" />
      ) : provider === "google" ? (
        <GoogleMark />
      ) : (
        <AppleMark />
      )}
      {busy ? "Redirigiendo…" : label ?? texts.fallbackLabel}
    </button>
  );
}

export default OAuthButton;
