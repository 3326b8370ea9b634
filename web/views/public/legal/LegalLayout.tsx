"use client";

import Link from "next/link";
import { APP_HOME } from "@/components/public/hosted-pages";
import { goToSection } from "@/views/public/section-focus";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { ArrowLeft, FileText, ShieldCheck } from "lucide-react";
import { activeSectionIn } from "./active-section";
import { MinimalMarkdown } from "./markdown";
import { fetchLegalOverride, type LegalOverride } from "./override";
import type { LegalSection } from "./types";

export type LegalLayoutProps = {
  title: string;
  lastUpdated?: string;
  sections: readonly LegalSection[];
  /** Key of the published replacement in the database; without it nothing is read. */
  cmsSlug?: string;
  /** The built-in document. */
  children: ReactNode;
};

export const DEFAULT_LAST_UPDATED = "14 de noviembre de 2025";

const INTRO =
  "Políticas oficiales de Tallyvine alojadas directamente en la plataforma. Revisa los términos, privacidad y procesos de eliminación de datos aplicables.";

/**
 * The frame of every legal page: header, hero with the date, the section navigation
 * and the document card. When `cmsSlug` is given, a published text from the
 * database replaces the built-in document once it arrives.
 */
export function LegalLayout({
  title,
  lastUpdated = DEFAULT_LAST_UPDATED,
  sections,
  cmsSlug,
  children,
}: LegalLayoutProps) {
  const scrollRef = useRef<HTMLElement>(null);
  const [override, setOverride] = useState<LegalOverride | null>(null);
  const [activeId, setActiveId] = useState<string | null>(sections[0]?.id ?? null);

  useEffect(() => {
    if (!cmsSlug) return;
    let current = true;
    fetchLegalOverride(cmsSlug).then((found) => {
      // An answer that arrives after the page was left is dropped.
      if (current && found) setOverride(found);
    });
    return () => {
      current = false;
    };
  }, [cmsSlug]);

  useEffect(() => {
    const container = scrollRef.current;
    if (!container) return;
    const update = () => setActiveId(activeSectionIn(container, sections));
    update();
    // The page's main element is the scroll container in the desktop runtime; the
    // window scrolls instead when the element is not sized to the view.
    container.addEventListener("scroll", update, { passive: true });
    window.addEventListener("scroll", update, { passive: true });
    return () => {
      container.removeEventListener("scroll", update);
      window.removeEventListener("scroll", update);
    };
  }, [sections, override]);

  const goTo = goToSection;

  return (
    <main
      ref={scrollRef}
      className="tallyvine-public-scroll-page legal-page relative min-h-screen bg-background text-foreground"
    >
      <div aria-hidden="true" className="legal-page-glow" />
      <header className="relative z-10 border-b border-border/70 bg-background/70 backdrop-blur-xl">
        <div className="mx-auto flex h-16 max-w-7xl items-center justify-between px-4 sm:px-6 lg:px-8">
          <Link
            href={APP_HOME}
            prefetch={false}
            className="inline-flex items-center gap-2 font-semibold transition-colors hover:text-primary"
          >
            <ArrowLeft aria-hidden="true" className="h-4 w-4" />
            Tallyvine
          </Link>
          <span className="hidden items-center gap-2 rounded-full border border-primary/30 bg-primary/10 px-3 py-1 text-xs font-semibold text-primary sm:inline-flex">
            <ShieldCheck aria-hidden="true" className="h-3.5 w-3.5" />
            Documentos legales
          </span>
        </div>
      </header>

      <div className="relative z-10 mx-auto max-w-7xl px-4 pb-20 pt-10 sm:px-6 lg:px-8">
        <div className="legal-hero mb-10 max-w-3xl">
          <span className="inline-flex items-center gap-2 rounded-full border border-border bg-card/80 px-3 py-1 text-xs font-medium text-muted-foreground">
            <FileText aria-hidden="true" className="h-3.5 w-3.5 text-primary" />
            Ultima actualizacion: {override?.updatedLabel ?? lastUpdated}
          </span>
          <h1 className="mt-4 text-3xl font-bold tracking-tight sm:text-4xl lg:text-5xl">{override?.title ?? title}</h1>
          <p className="mt-4 text-base leading-relaxed text-muted-foreground">{INTRO}</p>
        </div>

        <div className="grid gap-8 lg:grid-cols-[280px_minmax(0,1fr)]">
          <aside className="lg:sticky lg:top-6 lg:self-start">
            <nav aria-label="En esta pagina" className="rounded-2xl border border-border bg-card/80 p-4 shadow-sm">
              <p className="mb-3 text-xs font-semibold uppercase tracking-wide text-muted-foreground">En esta pagina</p>
              <ul className="legal-nav-list max-h-[55vh] space-y-1 overflow-y-auto pr-1">
                {sections.map((section) => {
                  const active = section.id === activeId;
                  return (
                    <li key={section.id}>
                      <button
                        type="button"
                        onClick={() => goTo(section.id)}
                        aria-current={active ? "location" : undefined}
                        className={
                          active
                            ? "w-full rounded-lg border border-primary/40 bg-primary/10 px-3 py-2 text-left text-sm font-medium text-primary"
                            : "w-full rounded-lg border border-transparent px-3 py-2 text-left text-sm text-muted-foreground transition-colors hover:bg-accent hover:text-foreground"
                        }
                      >
                        {section.title}
                      </button>
                    </li>
                  );
                })}
              </ul>
            </nav>
          </aside>

          <article className="legal-document rounded-2xl border border-border bg-card/90 p-6 shadow-sm sm:p-10">
            {override ? <MinimalMarkdown source={override.contentMarkdown} /> : children}
          </article>
        </div>
      </div>
    </main>
  );
}

export default LegalLayout;
