"use client";

// The interactive part of the sign-in page: the password form's submission, the
// web sign-in buttons and the inline message. The fields and the pictures are drawn
// on the server and handed in; what a submission or a button press does is in
// login-actions, loaded at that moment.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { replaceDocumentLocation } from "@/runtime/app-runtime/document-actions";
import { SpinnerIcon } from "./icons";
import type { WebSignInProvider } from "./oauth";
import { SECOND_FACTOR_REQUIRED } from "./texts";

const loadActions = () => import("./login-actions");

const OUTLINE_BUTTON_CLASS =
  "inline-flex h-11 w-full items-center justify-center gap-2 rounded-lg border border-border bg-background text-sm " +
  "font-medium transition-colors hover:bg-accent disabled:cursor-not-allowed disabled:opacity-60";

interface InlineMessage {
  /** A failure of this page's sign-in, or a note on how to go on. */
  kind: "error" | "info";
  text: string;
}

const MESSAGE_CLASS = {
  error: "mt-4 rounded-lg border border-red-500/40 bg-red-500/10 px-3 py-2 text-sm text-red-600 dark:text-red-400",
  info: "mt-4 rounded-lg border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-sm text-amber-700 dark:text-amber-300",
} as const;

interface LoginFormsProps {
  /** The e-mail and password fields (named "email" and "password"), drawn on the server. */
  fields: ReactNode;
  googleMark: ReactNode;
  appleMark: ReactNode;
  /** The picture of the web sign-in button while it is not busy. */
  webSignInIcon: ReactNode;
  /** The class of the inline message's box, which opens it with a motion. */
  messageClassName: string;
}

/** The sign-in page's form, web sign-in buttons and inline message. */
export function LoginForms({ fields, googleMark, appleMark, webSignInIcon, messageClassName }: LoginFormsProps) {
  const [submitting, setSubmitting] = useState(false);
  const [opening, setOpening] = useState(false);
  const [message, setMessage] = useState<InlineMessage | null>(null);
  const arrivalShown = useRef(false);

  useEffect(() => {
    if (arrivalShown.current) return;
    arrivalShown.current = true;
    const query = new URLSearchParams(window.location.search);
    // A sign-in stopped for the second factor comes back here with its first-level
    // session stored; this page has no second-factor step, the web sign-in does.
    // The query is known only in the window, so the note is set once the page has
    // been drawn (the exported page has no message).
    if (query.get("mfa_required") === "1") {
      void Promise.resolve().then(() => setMessage({ kind: "info", text: SECOND_FACTOR_REQUIRED }));
    }
    const error = query.get("error");
    if (error !== null) void loadActions().then((actions) => actions.showArrivalError(error));
  }, []);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const form = new FormData(event.currentTarget);
    setSubmitting(true);
    setMessage(null);
    try {
      const { signInWithPassword } = await loadActions();
      // The route replaces the whole document: the destinations are hosted routes,
      // which the hand-off must receive exactly as named (a client-side change would
      // add the export's trailing slash), and the second-factor stop reloads this
      // page with its note.
      replaceDocumentLocation(
        await signInWithPassword(String(form.get("email") ?? ""), String(form.get("password") ?? "")),
      );
    } catch (failure) {
      setMessage({ kind: "error", text: failure instanceof Error ? failure.message : String(failure) });
    } finally {
      setSubmitting(false);
    }
  };

  const openWebSignIn = async (provider?: WebSignInProvider) => {
    setOpening(true);
    try {
      await (await loadActions()).openWebSignIn(provider);
    } finally {
      setOpening(false);
    }
  };

  return (
    <>
      <form className="mt-6 space-y-4" onSubmit={submit}>
        {fields}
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
        <button
          type="button"
          disabled={opening}
          onClick={() => void openWebSignIn("google")}
          className={OUTLINE_BUTTON_CLASS}
        >
          {googleMark}
          Iniciar sesión con Google
        </button>
        <button
          type="button"
          disabled={opening}
          onClick={() => void openWebSignIn("apple")}
          className={OUTLINE_BUTTON_CLASS}
        >
          {appleMark}
          Iniciar sesión con Apple
        </button>
      </div>

      {message && (
        <div key={message.text} role={message.kind === "error" ? "alert" : "status"} className={messageClassName}>
          <div>
            <p className={MESSAGE_CLASS[message.kind]}>{message.text}</p>
          </div>
        </div>
      )}

      <div className="mt-6 rounded-xl border border-border bg-muted/40 p-4">
        <p className="text-sm text-muted-foreground">También puedes abrir la sesión web en tu navegador del sistema.</p>
        <button
          type="button"
          disabled={opening}
          onClick={() => void openWebSignIn()}
          className={`${OUTLINE_BUTTON_CLASS} mt-3`}
        >
          {opening ? <SpinnerIcon className="h-4 w-4 animate-spin" /> : webSignInIcon}
          Abrir login web
        </button>
      </div>
    </>
  );
}
