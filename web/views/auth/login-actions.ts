// What the sign-in page's form and buttons do, in one module that the page loads
// with the first press (or with an error to show on arrival), so that the page is
// interactive without it. The database-service client and the profile lookups
// load only for a password sign-in.
import { openExternalUrl } from "@/runtime/bridge/open-external-url";
import { webSignInUrl, type WebSignInProvider } from "./oauth";
import { clearPendingSignIn, startPendingSignIn } from "./pending-sign-in";
import { pageToast } from "./toasts";
import {
  arrivalErrorText,
  ARRIVAL_TOAST_MS,
  passwordSignInErrorText,
  SIGN_IN_FAILED_TITLE,
  WEB_SIGN_IN_FAILED,
  WEB_SIGN_IN_OPENED,
} from "./texts";

/** Shows the error that a return to the sign-in page carries in its `error` key. */
export function showArrivalError(value: string): void {
  pageToast.error(arrivalErrorText(value), { duration: ARRIVAL_TOAST_MS });
}

/**
 * Signs in with a password: resolves with the route to go to, or rejects with the
 * text to show, which has also been shown as a toast.
 */
export async function signInWithPassword(email: string, password: string): Promise<string> {
  try {
    const [{ createClient }, { passwordSignIn }] = await Promise.all([
      import("@/lib/supabase/client"),
      import("./password-sign-in"),
    ]);
    return await passwordSignIn(createClient(), email, password);
  } catch (failure) {
    const text = passwordSignInErrorText(failure);
    pageToast.error(SIGN_IN_FAILED_TITLE, { description: text });
    throw new Error(text);
  }
}

/** Opens the hosted sign-in in the system browser and says so in a toast. */
export async function openWebSignIn(provider?: WebSignInProvider): Promise<void> {
  try {
    const url = webSignInUrl(await startPendingSignIn("web-sign-in"), provider);
    try {
      await openExternalUrl(url);
    } catch (failure) {
      clearPendingSignIn();
      throw failure;
    }
    pageToast.info(WEB_SIGN_IN_OPENED);
  } catch {
    pageToast.error(WEB_SIGN_IN_FAILED);
  }
}
