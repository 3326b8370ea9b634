import { Cookie, Settings, ShieldCheck } from "lucide-react";
import { LandingFooter } from "@/components/public/LandingFooter";
import { PublicPageHeader } from "@/components/public/PublicPageHeader";

export const COOKIE_KINDS = [
  {
    heading: "Cookies necesarias",
    line: "Autenticación, seguridad, selección de perfil y protección contra abuso.",
  },
  {
    heading: "Preferencias",
    line: "Configuraciones de interfaz, estado de navegación y ajustes del workspace.",
  },
  {
    heading: "Analítica operativa",
    line: "Medición agregada para detectar errores, rendimiento y mejoras de producto.",
  },
  {
    heading: "Pagos y seguridad",
    line: "Flujos seguros de Stripe, verificación de sesiones y prevención de fraude.",
  },
] as const;

/** The cookie policy: a static page, dark whatever the chosen appearance. */
export function CookiesPage() {
  return (
    <main className="tallyvine-public-scroll-page cookies-page min-h-screen">
      <PublicPageHeader title="Política de Cookies" />
      <div className="mx-auto max-w-6xl px-4 py-12 sm:px-6 lg:py-16">
        <div className="grid gap-6 lg:grid-cols-[minmax(0,1fr)_360px]">
          <section className="public-rise rounded-3xl border border-white/10 bg-white/[0.04] p-8 shadow-2xl shadow-black/40 backdrop-blur">
            <span className="flex h-12 w-12 items-center justify-center rounded-2xl bg-emerald-400/15 text-emerald-300">
              <Cookie aria-hidden="true" className="h-6 w-6" />
            </span>
            <p className="mt-6 text-xs font-semibold uppercase tracking-[0.2em] text-emerald-300">Tallyvine Legal</p>
            <h1 className="mt-2 text-3xl font-bold tracking-tight text-white sm:text-4xl">Política de Cookies</h1>
            <p className="mt-4 max-w-2xl text-base leading-relaxed text-neutral-300">
              Tallyvine usa cookies y almacenamiento local para mantener sesiones seguras, recordar preferencias,
              mejorar estabilidad y medir el uso de la plataforma.
            </p>
          </section>
          <aside className="public-rise rounded-3xl border border-white/10 bg-white/[0.03] p-8 backdrop-blur">
            <span className="flex h-11 w-11 items-center justify-center rounded-2xl bg-white/10 text-neutral-200">
              <Settings aria-hidden="true" className="h-5 w-5" />
            </span>
            <h2 className="mt-5 text-lg font-semibold text-white">Control y transparencia</h2>
            <p className="mt-1 text-sm font-medium text-emerald-300">Explicamos cada uso de forma operativa.</p>
            <p className="mt-4 text-sm leading-relaxed text-neutral-400">
              Las cookies estrictamente necesarias sostienen seguridad y sesión. Cualquier medición se usa de forma
              agregada para mejorar estabilidad y soporte.
            </p>
          </aside>
        </div>

        <div className="mt-6 grid gap-6 md:grid-cols-2">
          {COOKIE_KINDS.map(({ heading, line }) => (
            <section
              key={heading}
              className="rounded-2xl border border-white/10 bg-white/[0.03] p-6 transition-colors hover:border-emerald-400/30"
            >
              <div className="flex items-start gap-4">
                <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-emerald-400/10 text-emerald-300">
                  <ShieldCheck aria-hidden="true" className="h-5 w-5" />
                </span>
                <div>
                  <h2 className="text-base font-semibold text-white">{heading}</h2>
                  <p className="mt-1 text-sm leading-relaxed text-neutral-400">{line}</p>
                </div>
              </div>
            </section>
          ))}
        </div>
      </div>
      <LandingFooter />
    </main>
  );
}
