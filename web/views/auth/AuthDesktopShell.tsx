// The layout of the sign-in and registration pages. It holds no state of its own and
// is rendered when the bundle is exported; the appearance menu and the maker's link
// inside it run in the page.
import type { ReactNode } from "react";
import { clsx } from "clsx";
import { ThemeToggle } from "@/components/ThemeToggle";
import { ExternalLink } from "@/components/public/ExternalLink";
import { MAKER_NAME, MAKER_SITE_URL, PRODUCT_NAME } from "@/components/public/site";
import {
  BadgeCheckIcon,
  BuildingIcon,
  KeyIcon,
  MonitorSmartphoneIcon,
  ShieldCheckIcon,
  TruckIcon,
  UsersIcon,
  type IconProps,
} from "./icons";

export type AuthDesktopShellVariant = "business" | "supplier" | "collaborator";

interface VariantStyle {
  badge: string;
  tile: string;
  glowTop: string;
  glowBottom: string;
  features: { Icon: (props: IconProps) => ReactNode; text: string }[];
}

const VARIANTS: Record<AuthDesktopShellVariant, VariantStyle> = {
  business: {
    badge: "border-primary/30 bg-primary/10 text-primary",
    tile: "bg-primary/15 text-primary",
    glowTop: "bg-primary/20",
    glowBottom: "bg-primary/10",
    features: [
      { Icon: BuildingIcon, text: "POS, inventario y clientes" },
      { Icon: ShieldCheckIcon, text: "Sesiones seguras para tu equipo" },
      { Icon: MonitorSmartphoneIcon, text: "Operación continua por equipo" },
    ],
  },
  supplier: {
    badge: "border-cyan-500/30 bg-cyan-500/10 text-cyan-500",
    tile: "bg-cyan-500/15 text-cyan-500",
    glowTop: "bg-info/20",
    glowBottom: "bg-info/10",
    features: [
      { Icon: TruckIcon, text: "Catálogo, pedidos y rutas" },
      { Icon: ShieldCheckIcon, text: "Acceso verificado para empresas" },
      { Icon: MonitorSmartphoneIcon, text: "Gestión comercial centralizada" },
    ],
  },
  collaborator: {
    badge: "border-purple-500/30 bg-purple-500/10 text-purple-500",
    tile: "bg-purple-500/15 text-purple-500",
    glowTop: "bg-primary/20",
    glowBottom: "bg-primary/10",
    features: [
      { Icon: KeyIcon, text: "Acceso por invitación segura" },
      { Icon: UsersIcon, text: "Permisos definidos por tu equipo" },
      { Icon: ShieldCheckIcon, text: "Cuenta personal protegida" },
    ],
  },
};

const FOOTER_LINKS = [
  { label: "Documentación", href: "/documentacion/" },
  { label: "Términos", href: "/tallyvine-business/terms/" },
  { label: "Privacidad", href: "/tallyvine-business/privacy/" },
  { label: "Eliminar datos", href: "/tallyvine-business/data-deletion/" },
] as const;

export interface AuthDesktopShellProps {
  children: ReactNode;
  variant?: AuthDesktopShellVariant;
  title: string;
  subtitle: string;
  eyebrow?: string;
  /** Added to the outer background's classes; they are joined, not merged, so avoid conflicting utilities. */
  className?: string;
  /** Added to the content panel's classes, joined in the same way. */
  contentClassName?: string;
}

/** The layout of the sign-in and registration pages: the page's card beside a brand panel. */
export function AuthDesktopShell({
  children,
  variant = "business",
  title,
  subtitle,
  eyebrow = "Tallyvine",
  className,
  contentClassName,
}: AuthDesktopShellProps) {
  const style = VARIANTS[variant];
  const year = process.env.NEXT_PUBLIC_TALLYVINE_COPYRIGHT_YEAR || String(new Date().getFullYear());
  return (
    // The document does not scroll in the desktop runtime and the shell's title bar
    // lies over its top, so the layout takes the height below the bar and scrolls
    // inside: the whole column on narrow windows, the content panel on wide ones.
    <div
      className={clsx(
        "relative h-screen overflow-hidden bg-background pt-[var(--tallyvine-desktop-titlebar-height,0px)] text-foreground",
        className,
      )}
    >
      <div aria-hidden="true" className="pointer-events-none absolute inset-0">
        <div className={clsx("absolute -right-32 -top-32 h-96 w-96 rounded-full blur-3xl", style.glowTop)} />
        <div
          className={clsx(
            "absolute -bottom-32 -left-32 h-96 w-96 animate-pulse rounded-full blur-3xl",
            style.glowBottom,
          )}
          style={{ animationDelay: "2s" }}
        />
      </div>
      <div className="relative grid h-full overflow-y-auto lg:grid-cols-[minmax(0,54fr)_minmax(340px,46fr)] lg:overflow-hidden">
        {/* The brand panel comes first in the document, so that its main heading is read
            before the card's heading, and is shown after the card (beside it on wide
            windows, under it on narrow ones). It holds nothing to focus, so the
            keyboard still starts in the card. */}
        <aside className="order-last flex flex-col justify-center gap-6 border-border/60 px-6 py-10 sm:px-10 lg:h-full lg:overflow-y-auto lg:border-l">
          <span
            className={clsx(
              "inline-flex w-fit items-center gap-2 rounded-full border px-3 py-1 text-xs font-semibold",
              style.badge,
            )}
          >
            <BadgeCheckIcon className="h-3.5 w-3.5" />
            {eyebrow}
          </span>
          <p className="text-4xl font-extrabold tracking-tight sm:text-5xl">{PRODUCT_NAME}</p>
          <h1 className="text-2xl font-bold">{title}</h1>
          <p className="max-w-md text-sm leading-relaxed text-muted-foreground">{subtitle}</p>
          <ul className="space-y-3">
            {style.features.map(({ Icon, text }) => (
              <li
                key={text}
                className="flex items-center gap-3 rounded-xl border border-border/60 bg-card/50 p-3 backdrop-blur"
              >
                <span className={clsx("flex h-9 w-9 items-center justify-center rounded-lg", style.tile)}>
                  <Icon className="h-4 w-4" />
                </span>
                <span className="text-sm font-medium">{text}</span>
              </li>
            ))}
          </ul>
        </aside>
        <div className={clsx("flex flex-col px-6 py-6 sm:px-10 lg:h-full lg:overflow-y-auto", contentClassName)}>
          <header className="flex items-center justify-between gap-4">
            <div className="flex items-center gap-3">
              {/* eslint-disable-next-line @next/next/no-img-element */}
              <img src="/tallyvine-icon.png" alt="" width={48} height={48} className="h-12 w-12 rounded-xl" />
              <div>
                <p className="text-lg font-bold leading-tight">{PRODUCT_NAME}</p>
                <p className="text-xs text-muted-foreground">Plataforma operativa</p>
              </div>
            </div>
            <div className="flex items-center gap-2">
              <span className="text-xs font-medium text-muted-foreground">Apariencia</span>
              <ThemeToggle />
            </div>
          </header>
          {/* The card is centred in the room left between masthead and footer, never
              beyond it: a centred column that overflows could not be scrolled to its top. */}
          <div className="flex flex-1 flex-col py-8">{children}</div>
          <footer className="flex flex-col gap-3 border-t border-border/60 pt-4 text-xs text-muted-foreground sm:flex-row sm:items-center sm:justify-between">
            <p>
              © {year} {PRODUCT_NAME}.{" "}
              <ExternalLink href={MAKER_SITE_URL} className="font-medium hover:text-foreground">
                {MAKER_NAME}
              </ExternalLink>
            </p>
            <nav aria-label="Enlaces legales" className="flex flex-wrap gap-x-4 gap-y-1">
              {FOOTER_LINKS.map((link) => (
                <a key={link.href} href={link.href} className="hover:text-foreground">
                  {link.label}
                </a>
              ))}
            </nav>
          </footer>
        </div>
      </div>
    </div>
  );
}

export default AuthDesktopShell;
