"use client";

import Link from "next/link";
import { APP_HOME } from "@/components/public/hosted-pages";
import { goToSection } from "@/views/public/section-focus";
import { useMemo, useRef, useState } from "react";
import { ArrowLeft, BookOpen, Building2, CheckCircle2, Lightbulb, Search, Store, X } from "lucide-react";
import { resultLine, searchDocumentation } from "./search";
import type { DocumentationBlock, DocumentationEntry } from "./types";

/**
 * The element id of an entry's article. An entry shared by two blocks keeps its own
 * id in the first block and gets the block's id added in the others, so that ids
 * stay unique on the page.
 */
export function articleIds(blocks: readonly DocumentationBlock[]): Map<string, string> {
  const ids = new Map<string, string>();
  const seen = new Set<string>();
  for (const block of blocks) {
    for (const entry of block.entries) {
      ids.set(`${block.id}/${entry.id}`, seen.has(entry.id) ? `${entry.id}--${block.id}` : entry.id);
      seen.add(entry.id);
    }
  }
  return ids;
}

function BlockIcon({ id, className }: { id: string; className: string }) {
  return id === "supplier" ? (
    <Building2 aria-hidden="true" className={className} />
  ) : (
    <Store aria-hidden="true" className={className} />
  );
}

function EntryArticle({ entry, articleId }: { entry: DocumentationEntry; articleId: string }) {
  return (
    <article id={articleId} className="scroll-mt-24 rounded-2xl border border-border bg-card p-6 shadow-sm">
      <p className="text-xs font-semibold uppercase tracking-wide text-primary">{entry.subtitle}</p>
      <h3 className="mt-1 text-xl font-bold">{entry.title}</h3>
      <p className="mt-2 leading-relaxed text-muted-foreground">{entry.summary}</p>
      <ul aria-label="Palabras clave" className="mt-4 flex flex-wrap gap-2">
        {entry.keywords.slice(0, 4).map((keyword) => (
          <li
            key={keyword}
            className="rounded-full border border-border bg-muted px-2.5 py-0.5 text-xs text-muted-foreground"
          >
            {keyword}
          </li>
        ))}
      </ul>
      <div className="mt-5 grid gap-5 md:grid-cols-2">
        <div>
          <h4 className="mb-2 flex items-center gap-2 text-sm font-semibold">
            <CheckCircle2 aria-hidden="true" className="h-4 w-4 text-primary" />
            Cómo funciona
          </h4>
          <ul className="list-disc space-y-1.5 pl-5 text-sm leading-relaxed text-muted-foreground">
            {entry.details.map((detail) => (
              <li key={detail}>{detail}</li>
            ))}
          </ul>
        </div>
        <div className="rounded-xl border border-primary/20 bg-primary/5 p-4">
          <h4 className="mb-2 flex items-center gap-2 text-sm font-semibold">
            <Lightbulb aria-hidden="true" className="h-4 w-4 text-primary" />
            Recomendaciones
          </h4>
          <ul className="space-y-1.5 text-sm leading-relaxed text-muted-foreground">
            {entry.tips.map((tip) => (
              <li key={tip}>{tip}</li>
            ))}
          </ul>
        </div>
      </div>
    </article>
  );
}

/** The whole usage guide: search, index and the two blocks of modules. */
export function UsageDocumentationClient({ blocks }: { blocks: readonly DocumentationBlock[] }) {
  const [query, setQuery] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);
  const result = useMemo(() => searchDocumentation(blocks, query), [blocks, query]);
  const ids = useMemo(() => articleIds(blocks), [blocks]);
  const idOf = (block: DocumentationBlock, entry: DocumentationEntry) => ids.get(`${block.id}/${entry.id}`) ?? entry.id;

  const goTo = goToSection;

  return (
    <main className="tallyvine-public-scroll-page relative min-h-screen bg-background text-foreground">
      <div aria-hidden="true" className="legal-page-glow" />
      <header className="sticky top-0 z-30 border-b border-border/70 bg-background/80 backdrop-blur-xl">
        <div className="mx-auto flex h-16 max-w-7xl items-center justify-between px-4 sm:px-6 lg:px-8">
          <Link
            href={APP_HOME}
            prefetch={false}
            className="inline-flex items-center gap-2 font-semibold transition-colors hover:text-primary"
          >
            <ArrowLeft aria-hidden="true" className="h-4 w-4" />
            Tallyvine
          </Link>
          <span className="inline-flex items-center gap-2 rounded-full border border-primary/30 bg-primary/10 px-3 py-1 text-xs font-semibold text-primary">
            <BookOpen aria-hidden="true" className="h-3.5 w-3.5" />
            Guía de uso
          </span>
        </div>
      </header>

      <div className="relative z-10 mx-auto max-w-7xl px-4 pb-20 pt-10 sm:px-6 lg:px-8">
        <div className="max-w-3xl">
          <span className="inline-flex rounded-full border border-border bg-card px-3 py-1 text-xs font-medium text-muted-foreground">
            Documentación operativa
          </span>
          <h1 className="mt-4 text-3xl font-bold tracking-tight sm:text-4xl lg:text-5xl">
            Documentacion de Uso de Tallyvine
          </h1>
          <p className="mt-4 text-base leading-relaxed text-muted-foreground">
            Consulta qué hace cada módulo, cuándo aplica y cómo se relaciona con el resto de la operación. La
            documentación está separada para proveedores/empresas y negocios.
          </p>
        </div>

        <section className="mt-8 rounded-2xl border border-border bg-card/90 p-5 shadow-sm">
          <label htmlFor="docs-search" className="text-sm font-semibold">
            Buscar por módulo o sesión
          </label>
          <div className="relative mt-3">
            <Search
              aria-hidden="true"
              className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground"
            />
            <input
              id="docs-search"
              ref={inputRef}
              type="search"
              value={query}
              onChange={(event) => setQuery(event.target.value)}
              placeholder="Ej: inventario, delivery, reportes, FIAO, automatizaciones..."
              autoComplete="off"
              className="h-11 w-full rounded-xl border border-input bg-background pl-10 pr-11 text-sm outline-none transition-shadow focus:ring-2 focus:ring-ring/40"
            />
            {query !== "" && (
              <button
                type="button"
                aria-label="Limpiar búsqueda"
                onClick={() => {
                  setQuery("");
                  inputRef.current?.focus();
                }}
                className="absolute right-2 top-1/2 flex h-7 w-7 -translate-y-1/2 items-center justify-center rounded-md text-muted-foreground hover:bg-accent hover:text-foreground"
              >
                <X aria-hidden="true" className="h-4 w-4" />
              </button>
            )}
          </div>
          <p role="status" className="mt-3 text-sm text-muted-foreground">
            {resultLine(query, result.total)}
          </p>
        </section>

        <div className="mt-8 grid gap-8 xl:grid-cols-[320px_minmax(0,1fr)]">
          <aside className="xl:sticky xl:top-20 xl:self-start">
            <nav
              aria-label="Índice de módulos"
              className="docs-index rounded-2xl border border-border bg-card/90 p-4 shadow-sm xl:max-h-[calc(100vh-8rem)] xl:overflow-y-auto"
            >
              {result.blocks.map(({ block, entries }) => (
                <div key={block.id} className="mb-4 last:mb-0">
                  <p className="mb-2 flex items-center gap-2 text-sm font-semibold">
                    <BlockIcon id={block.id} className="h-4 w-4 text-primary" />
                    {block.title}
                  </p>
                  {entries.length === 0 ? (
                    <p className="px-2 text-xs text-muted-foreground">No hay resultados en este bloque.</p>
                  ) : (
                    <ul className="space-y-1">
                      {entries.map((entry) => (
                        <li key={entry.id}>
                          <button
                            type="button"
                            onClick={() => goTo(idOf(block, entry))}
                            className="w-full rounded-lg px-2 py-1.5 text-left transition-colors hover:bg-accent"
                          >
                            <span className="block text-sm font-medium">{entry.title}</span>
                            <span className="block text-xs text-muted-foreground">{entry.subtitle}</span>
                          </button>
                        </li>
                      ))}
                    </ul>
                  )}
                </div>
              ))}
            </nav>
          </aside>

          <div className="space-y-12">
            {result.blocks.map(({ block, entries }) => (
              <section
                key={block.id}
                id={`bloque-${block.id}`}
                aria-labelledby={`bloque-${block.id}-title`}
                className="scroll-mt-24"
              >
                <div className="mb-6 flex flex-wrap items-start gap-4">
                  <span className="flex h-11 w-11 items-center justify-center rounded-xl bg-primary/10 text-primary">
                    <BlockIcon id={block.id} className="h-5 w-5" />
                  </span>
                  <div className="min-w-0 flex-1">
                    <h2 id={`bloque-${block.id}-title`} className="text-2xl font-bold">
                      {block.title}
                    </h2>
                    <p className="mt-1 text-sm text-muted-foreground">{block.description}</p>
                  </div>
                  <span className="rounded-full border border-primary/30 bg-primary/10 px-3 py-1 text-xs font-semibold text-primary">
                    {entries.length} {entries.length === 1 ? "módulo" : "módulos"}
                  </span>
                </div>
                {entries.length === 0 ? (
                  <p className="rounded-2xl border border-dashed border-border p-6 text-sm text-muted-foreground">
                    No encontramos módulos en este bloque para la búsqueda actual.
                  </p>
                ) : (
                  <div className="space-y-6">
                    {entries.map((entry) => (
                      <EntryArticle key={entry.id} entry={entry} articleId={idOf(block, entry)} />
                    ))}
                  </div>
                )}
              </section>
            ))}
          </div>
        </div>
      </div>
    </main>
  );
}

export default UsageDocumentationClient;
