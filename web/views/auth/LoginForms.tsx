"use client";

// The interactive part of the sign-in page: the password form, the web sign-in
// buttons and the inline message. What only a submission or a button press needs
// is loaded at that moment, so that the page is interactive without it.
import { useEffect, useRef, useState, type FormEvent } from "react";
import Link from "next/link";
import { useRouter } from "next/navigation";
import { openExternalUrl } from "@/runtime/bridge/open-external-url";
import { AppleMark, GoogleMark } from "./brand-marks";
import { ExternalLinkIcon, LockIcon, MailIcon, SpinnerIcon } from "./icons";
import type { WebSignInProvider } from "./oauth";
import motionStyles from "./motion.module.css";
import { pageToast } from "./toasts";
import {
  arrivalErrorText,
  ARRIVAL_TOAST_MS,
  passwordSignInErrorText,
  SIGN_IN_FAILED_TITLE,
  WEB_SIGN_IN_FAILED,
  WEB_SIGN_IN_OPENED,
} from "./texts";

const EMAIL_PLACEHOLDER = "tu@negocio.com";

const INPUT_CLASS =
  "h-11 w-full rounded-lg border border-input bg-background pl-10 pr-3 text-sm outline-none transition-colors " +
  "placeholder:text-muted-foreground focus:border-primary focus:ring-2 focus:ring-primary/30";
const OUTLINE_BUTTON_CLASS =
  "inline-flex h-11 w-full items-center justify-center gap-2 rounded-lg border border-border bg-background text-sm " +
  "font-medium transition-colors hover:bg-accent disabled:cursor-not-allowed disabled:opacity-60";

interface InlineMessage {
  kind: "error";
  text: string;
}

/** The sign-in page's form, web sign-in buttons and inline message. */
export function LoginForms() {
  const router = useRouter();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const [opening, setOpening] = useState(false);
  const [message, setMessage] = useState<InlineMessage | null>(null);
  const arrivalShown = useRef(false);

  useEffect(() => {
    if (arrivalShown.current) return;
    arrivalShown.current = true;
    const error = new URLSearchParams(window.location.search).get("error");
    if (error !== null) pageToast.error(arrivalErrorText(error), { duration: ARRIVAL_TOAST_MS });
  }, []);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setSubmitting(true);
    setMessage(null);
    try {
      // The database-service client and the profile lookups are loaded with the
      // first submission, so that the page is interactive without them.
      const [{ createClient }, { passwordSignIn }] = await Promise.all([
        import("@/lib/supabase/client"),
        import("./password-sign-in"),
      ]);
      const route = await passwordSignIn(createClient(), email, password);
      router.replace(route);
    } catch (failure) {
      const text = passwordSignInErrorText(failure);
      setMessage({ kind: "error", text });
      pageToast.error(SIGN_IN_FAILED_TITLE, { description: text });
    } finally {
      setSubmitting(false);
    }
  };

  const openWebSignIn = async (provider?: WebSignInProvider) => {
    setOpening(true);
    try {
      const [{ webSignInUrl }, { clearPendingSignIn, markPendingSignIn }] = await Promise.all([
        import("./oauth"),
        import("./pending-sign-in"),
      ]);
      const url = webSignInUrl(provider);
      markPendingSignIn("web-sign-in");
      try {
        await openExternalUrl(url);
      } catch (failure) {
        clearPendingSignIn();
        throw failure;
      }
      pageToast.info(WEB_SIGN_IN_OPENED);
    } catch {
      pageToast.error(WEB_SIGN_IN_FAILED);
    } finally {
      setOpening(false);
    }
  };

  return (
    <>
            <form className="mt-6 space-y-4" onSubmit={submit}>
              <div className="space-y-2">
                <label htmlFor="login-email" className="text-sm font-medium">
                  Correo Electrónico
                </label>
                <div className="relative">
                  <MailIcon className="absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
                  <input
                    id="login-email"
                    name="email"
                    type="email"
                    required
                    autoComplete="email"
                    placeholder={EMAIL_PLACEHOLDER}
                    value={email}
                    onChange={(e) => setEmail(e.target.value)}
                    className={INPUT_CLASS}
                  />
                </div>
              </div>
              <div className="space-y-2">
                <div className="flex items-center justify-between">
                  <label htmlFor="login-password" className="text-sm font-medium">
                    Contraseña
                  </label>
                  <Link href="/forgot-password" prefetch={false} className="text-xs font-medium text-primary hover:underline">
                    ¿Olvidaste tu contraseña?
                  </Link>
                </div>
                <div className="relative">
                  <LockIcon className="absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
                  <input
                    id="login-password"
                    name="password"
                    type="password"
                    required
                    autoComplete="current-password"
                    placeholder="••••••••"
                    value={password}
                    onChange={(e) => setPassword(e.target.value)}
                    className={INPUT_CLASS}
                  />
                </div>
              </div>
              <button
                type="submit"
                disabled={submitting}
                className="inline-flex h-11 w-full items-center justify-center gap-2 rounded-lg bg-primary text-sm font-semibold text-primary-foreground transition-opacity hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-60"
              >
                {submitting ? (
                  <>
                    <SpinnerIcon className="h-4 w-4 animate-spin" />
                    Iniciando Sesión...
                  </>
                ) : (
                  "Iniciar Sesión"
                )}
              </button>
            </form>

            <div className="my-6 flex items-center gap-3 text-xs uppercase text-muted-foreground">
              <span className="h-px flex-1 bg-border" />
              O continúa con
              <span className="h-px flex-1 bg-border" />
            </div>

            <div className="grid gap-3 sm:grid-cols-2">
              <button type="button" disabled={opening} onClick={() => void openWebSignIn("google")} className={OUTLINE_BUTTON_CLASS}>
                <GoogleMark />
                Iniciar sesión con Google
              </button>
              <button type="button" disabled={opening} onClick={() => void openWebSignIn("apple")} className={OUTLINE_BUTTON_CLASS}>
                <AppleMark />
                Iniciar sesión con Apple
              </button>
            </div>

            {message && (
              <div key={message.text} role="alert" className={motionStyles.expand}>
                <div>
                  <p className="mt-4 rounded-lg border border-red-500/40 bg-red-500/10 px-3 py-2 text-sm text-red-600 dark:text-red-400">
                    {message.text}
                  </p>
                </div>
              </div>
            )}

            <div className="mt-6 rounded-xl border border-border bg-muted/40 p-4">
              <p className="text-sm text-muted-foreground">También puedes abrir la sesión web en tu navegador del sistema.</p>
              <button type="button" disabled={opening} onClick={() => void openWebSignIn()} className={`${OUTLINE_BUTTON_CLASS} mt-3`}>
                {opening ? (
                  <SpinnerIcon className="h-4 w-4 animate-spin" />
                ) : (
                  <ExternalLinkIcon className="h-4 w-4" />
                )}
                Abrir login web
              </button>
            </div>
    </>
  );
}
