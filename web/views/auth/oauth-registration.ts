// What an OAuth registration button does, in one module that the button loads
// when pressed, so that the registration page is interactive without it.
import { openExternalUrl } from "@/runtime/bridge/open-external-url";
import { isNetworkError } from "@/runtime/offline/connectivity";
import { clearStaleAuthStorage, resolveDesktopOAuthRedirect } from "./oauth";
import { startPendingSignIn } from "./pending-sign-in";
import { pageToast } from "./toasts";

export type OAuthProvider = "google" | "apple";

const PROVIDER_TEXTS = {
  google: {
    continueInBrowser: "Continúa con Google en el navegador seguro del sistema.",
    refused: (message: string) => `Error al conectar con Google: ${message}`,
    thrown: (failure: unknown) =>
      isNetworkError(failure)
        ? "No pudimos abrir Google. Verifica tu conexión e inténtalo de nuevo."
        : "No se pudo iniciar Google OAuth. Intenta de nuevo.",
  },
  apple: {
    continueInBrowser: "Continúa con Apple en el navegador seguro del sistema.",
    refused: (message: string) =>
      message.includes("provider is not enabled") || message.includes("Unsupported")
        ? "Apple Sign In no está habilitado. Contacta soporte."
        : `Error al conectar con Apple: ${message}`,
    thrown: () => "Error inesperado al conectar con Apple.",
  },
} as const;

/**
 * Starts the provider's sign-in for a registration. Resolves with "done" when the
 * button may be pressed again (the system browser has the provider's page, or the
 * attempt failed and a toast said so) and with "leaving" when the window itself
 * is on its way to the provider.
 */
export async function startOAuthRegistration(
  provider: OAuthProvider,
  returnTo: string | undefined,
  navigate: { assign(url: string): void },
): Promise<"done" | "leaving"> {
  const texts = PROVIDER_TEXTS[provider];
  try {
    clearStaleAuthStorage();
    const state = await startPendingSignIn("oauth-registration");
    const { redirectTo, useNativeDesktopOAuth } = resolveDesktopOAuthRedirect(returnTo, state);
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
      return "done";
    }
    if (!useNativeDesktopOAuth) {
      // The client library sends the window to the provider itself.
      return "leaving";
    }
    if (!data?.url) {
      // Nothing to open: the button would otherwise wait for a page that never comes.
      pageToast.error(texts.thrown(new Error("the service answered without the provider's address")));
      return "done";
    }
    try {
      await openExternalUrl(data.url);
    } catch {
      // Without a system browser the provider step runs in the window.
      navigate.assign(data.url);
      return "leaving";
    }
    pageToast.info(texts.continueInBrowser);
    return "done";
  } catch (failure) {
    pageToast.error(texts.thrown(failure));
    return "done";
  }
}
