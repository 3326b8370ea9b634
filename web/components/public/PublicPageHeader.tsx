import Link from "next/link";
import type { ReactNode } from "react";
import { ArrowLeft } from "lucide-react";
import { ThemeToggle } from "@/components/ThemeToggle";
import { APP_HOME } from "./hosted-pages";

type Props = {
  title: string;
  backHref?: string;
  backLabel?: string;
  /** Extra controls shown before the appearance menu. */
  children?: ReactNode;
};

/** The bar at the top of a public page: a way back, the page's title and the appearance menu. */
export function PublicPageHeader({ title, backHref = APP_HOME, backLabel = "Volver al inicio", children }: Props) {
  return (
    <header className="sticky top-0 z-30 border-b border-white/10 bg-black/40 backdrop-blur-xl">
      <div className="mx-auto flex h-16 max-w-6xl items-center justify-between gap-4 px-4 sm:px-6">
        <Link
          href={backHref}
          className="inline-flex items-center gap-2 text-sm font-medium text-neutral-300 transition-colors hover:text-white"
        >
          <ArrowLeft aria-hidden="true" className="h-4 w-4" />
          {backLabel}
        </Link>
        <div className="flex items-center gap-3">
          <span className="hidden text-sm font-semibold text-white sm:inline">{title}</span>
          {children}
          <span className="text-xs font-medium uppercase tracking-wide text-neutral-400">Apariencia</span>
          <ThemeToggle />
        </div>
      </div>
    </header>
  );
}
