import { SessionCheck } from "./SessionCheck";

/**
 * The shop icon of the card, drawn here (the icon set's "store" shape) so the page's
 * first script does not carry the icon library for one picture.
 */
function StoreIcon({ className }: { className: string }) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width="24"
      height="24"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      className={className}
      aria-hidden="true"
    >
      <path d="M15 21v-5a1 1 0 0 0-1-1h-4a1 1 0 0 0-1 1v5" />
      <path d="M17.774 10.31a1.12 1.12 0 0 0-1.549 0 2.5 2.5 0 0 1-3.451 0 1.12 1.12 0 0 0-1.548 0 2.5 2.5 0 0 1-3.452 0 1.12 1.12 0 0 0-1.549 0 2.5 2.5 0 0 1-3.77-3.248l2.889-4.184A2 2 0 0 1 7 2h10a2 2 0 0 1 1.653.873l2.895 4.192a2.5 2.5 0 0 1-3.774 3.244" />
      <path d="M4 10.95V19a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-8.05" />
    </svg>
  );
}

function Block({ className }: { className: string }) {
  return <div className={`animate-pulse rounded-lg bg-muted ${className}`} />;
}

/**
 * The session check: a loading card, already in the exported HTML, while the
 * stored session is looked up; then the profile selector or the sign-in page.
 * The card is drawn on the server and never changes, so the page's script is the
 * small look-up in SessionCheck alone.
 */
export default function AppEntry() {
  return (
    <main className="tallyvine-desktop-entry flex min-h-screen items-center justify-center bg-background px-6 py-10 text-foreground">
      <section
        aria-busy="true"
        aria-live="polite"
        className="flex min-h-[420px] w-full max-w-3xl flex-col gap-8 rounded-2xl border bg-card p-8 text-card-foreground shadow-lg"
      >
        <header className="flex items-start gap-4">
          <div className="flex size-12 shrink-0 items-center justify-center rounded-xl bg-primary/15 text-primary">
            <StoreIcon className="lucide lucide-store size-6" />
          </div>
          <div className="min-w-0 flex-1">
            <h1 className="text-lg font-semibold">Verificando sesión</h1>
            <p className="mt-1 text-sm text-muted-foreground">
              Confirmando tu acceso antes de abrir el selector de perfiles.
            </p>
            <div className="mt-4 h-1 w-32 overflow-hidden rounded-full bg-muted">
              <div className="h-full w-1/2 animate-pulse rounded-full bg-primary" />
            </div>
          </div>
        </header>

        <div className="grid flex-1 gap-8 md:grid-cols-2" aria-hidden="true">
          <div className="hidden flex-col gap-4 md:flex">
            <Block className="size-14" />
            <Block className="h-4 w-3/4" />
            <Block className="h-3 w-full" />
            <Block className="h-3 w-5/6" />
            <div className="mt-2 flex flex-col gap-3">
              {[0, 1, 2].map((row) => (
                <div key={row} className="flex items-center gap-3">
                  <Block className="size-8 shrink-0" />
                  <Block className="h-3 flex-1" />
                </div>
              ))}
            </div>
          </div>
          <div className="flex flex-col gap-4">
            <div className="flex items-center gap-2">
              <span className="size-2 animate-pulse rounded-full bg-primary" />
              <Block className="h-4 w-1/2" />
            </div>
            <Block className="h-10 w-full" />
            <Block className="h-10 w-full" />
            <Block className="h-10 w-2/3" />
            <Block className="mt-2 h-11 w-full" />
          </div>
        </div>
      </section>
      <SessionCheck />
    </main>
  );
}
