import Link from "next/link";
import { ArrowUpRight, Github, Headset, Instagram, Linkedin, MessageCircle, Twitter } from "lucide-react";
import { ExternalLink } from "./ExternalLink";
import { BOTTOM_BAR_LINKS, FOOTER_LINK_GROUPS, type FooterLink } from "./footer-links";
import { APP_HOME, hostedPageUrl } from "./hosted-pages";
import { MAKER_NAME, MAKER_SITE_URL, PRODUCT_NAME, PRODUCT_SUPPORT_URL, SOCIAL_LINKS } from "./site";

const SOCIAL_ICONS = { Twitter, Instagram, LinkedIn: Linkedin, GitHub: Github } as const;

const LINK_CLASS = "text-sm text-muted-foreground transition-colors hover:text-primary";

function FooterAnchor({ link, className }: { link: FooterLink; className: string }) {
  // The landing page, its anchors and the hosted-only pages are not in this bundle:
  // in the window they would end on the not-found page, so they open in the system
  // browser at the hosted site. Without a hosted origin they lead nowhere.
  const href = link.hosted ? hostedPageUrl(link.href) : link.href;
  if (href === null) return <span className={className}>{link.label}</span>;
  if (link.external || link.hosted) {
    return (
      <ExternalLink href={href} className={className}>
        {link.label}
      </ExternalLink>
    );
  }
  return (
    <Link href={link.href} className={className} prefetch={false}>
      {link.label}
    </Link>
  );
}

/**
 * The footer of the public pages: help card, brand column, the four link groups and
 * the bottom bar with the legal links and the maker's social profiles. Takes no props.
 */
export function LandingFooter() {
  const year = process.env.NEXT_PUBLIC_TALLYVINE_COPYRIGHT_YEAR || String(new Date().getFullYear());
  return (
    <footer className="public-footer relative border-t border-border bg-background text-foreground">
      <div className="mx-auto max-w-7xl px-4 pb-8 pt-14 sm:px-6 lg:px-8">
        <section className="mb-14 grid gap-6 rounded-3xl border border-border bg-card/70 p-6 shadow-sm sm:p-8 lg:grid-cols-[1fr_minmax(0,420px)] lg:items-center">
          <div>
            <span className="inline-flex items-center gap-2 rounded-full border border-primary/30 bg-primary/10 px-3 py-1 text-xs font-semibold text-primary">
              <Headset aria-hidden="true" className="h-3.5 w-3.5" />
              Soporte Dedicado
            </span>
            <h2 className="mt-4 text-3xl font-bold tracking-tight sm:text-4xl">
              ¿Necesitas{" "}
              <span className="bg-gradient-to-r from-primary via-emerald-400 to-sky-400 bg-clip-text text-transparent">
                Ayuda?
              </span>
            </h2>
            <p className="mt-2 text-muted-foreground">Estamos aquí para ayudarte a impulsar tu negocio.</p>
          </div>
          <ExternalLink
            href={PRODUCT_SUPPORT_URL}
            className="group flex items-start gap-4 rounded-2xl border border-border bg-background p-5 transition-colors hover:border-primary/50"
          >
            <span className="flex h-11 w-11 shrink-0 items-center justify-center rounded-xl bg-primary/10 text-primary">
              <MessageCircle aria-hidden="true" className="h-5 w-5" />
            </span>
            <span className="min-w-0 flex-1">
              <span className="flex items-center gap-1 font-semibold">
                Centro de Ayuda Tallyvine
                <ArrowUpRight
                  aria-hidden="true"
                  className="h-4 w-4 opacity-60 transition-opacity group-hover:opacity-100"
                />
              </span>
              <span className="mt-1 block text-sm text-muted-foreground">
                ¿Problemas técnicos? Nuestro equipo de expertos está listo.
              </span>
            </span>
          </ExternalLink>
        </section>

        <div className="grid gap-10 sm:grid-cols-2 lg:grid-cols-5">
          <div className="space-y-4">
            <div className="flex items-center gap-3">
              <Link href={APP_HOME} prefetch={false} aria-label={PRODUCT_NAME}>
                {/* eslint-disable-next-line @next/next/no-img-element */}
                <img src="/tallyvine-icon-128.webp" alt={PRODUCT_NAME} width={44} height={44} className="rounded-xl" />
              </Link>
              <ExternalLink href={MAKER_SITE_URL} aria-label={MAKER_NAME}>
                {/* eslint-disable-next-line @next/next/no-img-element */}
                <img src="/orvex-logo.webp" alt={MAKER_NAME} width={36} height={36} className="rounded-lg" />
              </ExternalLink>
            </div>
            <p className="text-sm leading-relaxed text-muted-foreground">
              Potencia tu negocio con tecnología que entiende tus necesidades.
            </p>
            <ExternalLink
              href={MAKER_SITE_URL}
              className="inline-flex items-center gap-2 rounded-full border border-border px-3 py-1.5 text-xs text-muted-foreground transition-colors hover:border-primary/50 hover:text-foreground"
            >
              {/* eslint-disable-next-line @next/next/no-img-element */}
              <img src="/orvex-logo.webp" alt="" width={16} height={16} className="rounded" />
              <span>
                Parte del ecosistema <strong className="font-semibold text-foreground">{MAKER_NAME}</strong>
              </span>
            </ExternalLink>
          </div>

          {FOOTER_LINK_GROUPS.map((group) => (
            <nav key={group.title} aria-label={group.title}>
              <h3 className="mb-4 text-sm font-semibold uppercase tracking-wide">{group.title}</h3>
              <ul className="space-y-2.5">
                {group.links.map((link) => (
                  <li key={`${link.label}-${link.href}`}>
                    <FooterAnchor link={link} className={LINK_CLASS} />
                  </li>
                ))}
              </ul>
            </nav>
          ))}
        </div>

        <div className="mt-12 flex flex-col gap-4 border-t border-border pt-6 md:flex-row md:items-center md:justify-between">
          <p className="text-sm text-muted-foreground">
            © {year} {PRODUCT_NAME}. Todos los derechos reservados.
          </p>
          <nav aria-label="Enlaces legales" className="flex flex-wrap items-center gap-x-5 gap-y-2">
            {BOTTOM_BAR_LINKS.map((link) => (
              <FooterAnchor key={link.href} link={link} className={LINK_CLASS} />
            ))}
          </nav>
          <div className="flex items-center gap-2">
            {SOCIAL_LINKS.map(({ name, href }) => {
              const Icon = SOCIAL_ICONS[name];
              return (
                <ExternalLink
                  key={name}
                  href={href}
                  aria-label={name}
                  className="flex h-9 w-9 items-center justify-center rounded-lg border border-border text-muted-foreground transition-colors hover:border-primary/50 hover:text-primary"
                >
                  <Icon aria-hidden="true" className="h-4 w-4" />
                </ExternalLink>
              );
            })}
          </div>
        </div>
      </div>
    </footer>
  );
}

export default LandingFooter;
