import { ArrowLeft, Compass } from "lucide-react";
import { APP_HOME } from "@/components/public/hosted-pages";

export const NOT_FOUND_TITLE = "Página no encontrada";
export const NOT_FOUND_TEXT =
  "Esta dirección no existe en la app de escritorio de Tallyvine. Vuelve al inicio para continuar.";
export const NOT_FOUND_BACK = "Volver al inicio";

/**
 * The page for any address the bundle does not have, typed or linked: the local
 * origin answers such a page address with this page and a 404 status. Its way
 * back is the session check, which leads on to the sign-in page or the profiles.
 * The link is a plain anchor: the page may be shown at any path, and a full load
 * of the session check is what the window needs from there.
 */
export function NotFoundPage() {
  return (
    <main className="flex min-h-screen items-center justify-center bg-background px-6 py-12 text-foreground">
      <title>{`${NOT_FOUND_TITLE} | Tallyvine`}</title>
      <section className="w-full max-w-md rounded-2xl border border-border bg-card p-8 text-center shadow-lg">
        <div className="mx-auto mb-5 flex h-12 w-12 items-center justify-center rounded-xl bg-primary/10 text-primary">
          <Compass aria-hidden="true" className="h-6 w-6" />
        </div>
        <p className="text-sm font-semibold text-muted-foreground">404</p>
        <h1 className="mt-1 text-xl font-semibold">{NOT_FOUND_TITLE}</h1>
        <p className="mt-2 text-sm leading-relaxed text-muted-foreground">{NOT_FOUND_TEXT}</p>
        <a
          href={APP_HOME}
          className="mt-6 inline-flex items-center gap-2 rounded-lg bg-primary px-4 py-2 text-sm font-semibold text-primary-foreground hover:opacity-90"
        >
          <ArrowLeft aria-hidden="true" className="h-4 w-4" />
          {NOT_FOUND_BACK}
        </a>
      </section>
    </main>
  );
}

export default NotFoundPage;
