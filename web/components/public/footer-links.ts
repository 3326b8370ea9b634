// The link groups of the public footer. Plain data so that other footers (the
// sign-in pages' one among them) can show the same targets.
import { MAKER_SUPPORT_SITE_URL, PRODUCT_SUPPORT_URL } from "./site";

export type FooterLink = {
  label: string;
  href: string;
  /** True for addresses outside the app, which open in the system browser. */
  external?: boolean;
  /**
   * True for pages of the hosted site that the bundle does not have: `href` is
   * their path there, and they open in the system browser at the hosted origin.
   */
  hosted?: boolean;
};

export type FooterLinkGroup = { title: string; links: readonly FooterLink[] };

/** Terms, privacy policy and data deletion of one app, in that order. */
export function legalLinksOf(base: "/tallyvine" | "/tallyvine-business" | "/tallyvine-delivery") {
  return {
    terms: `${base}/terms`,
    privacy: `${base}/privacy`,
    dataDeletion: `${base}/data-deletion`,
  } as const;
}

const customers = legalLinksOf("/tallyvine");
const business = legalLinksOf("/tallyvine-business");
const delivery = legalLinksOf("/tallyvine-delivery");

export const FOOTER_LINK_GROUPS: readonly FooterLinkGroup[] = [
  {
    title: "Producto",
    links: [
      { label: "Características", href: "/#hero", hosted: true },
      { label: "Planes y Precios", href: "/pricing", hosted: true },
      // The downloads page is in the bundle, so it stays in the window.
      { label: "Descargas", href: "/downloads" },
      { label: "Reclutamiento", href: "/recruitment", hosted: true },
      { label: "Para Negocios", href: "/#business", hosted: true },
    ],
  },
  {
    title: "Compañía",
    links: [
      { label: "Nuestra Misión", href: "/#mission", hosted: true },
      { label: "Por qué Tallyvine", href: "/#why-us", hosted: true },
      { label: "Cómo Funciona", href: "/#how-it-works", hosted: true },
    ],
  },
  {
    title: "Recursos",
    links: [
      { label: "Documentación de uso", href: "/documentacion" },
      { label: "Guía Instructiva", href: "/instructive-guide", hosted: true },
      { label: "Blog", href: "/blog", hosted: true },
      { label: "Preguntas Frecuentes", href: "/#faq", hosted: true },
      { label: "Centro de Ayuda", href: MAKER_SUPPORT_SITE_URL, external: true },
      { label: "Estado del Servicio", href: PRODUCT_SUPPORT_URL, external: true },
      { label: "Portal de Empleos", href: "/recruitment", hosted: true },
    ],
  },
  {
    title: "Legal",
    links: [
      { label: "Clientes · Términos", href: customers.terms },
      { label: "Clientes · Privacidad", href: customers.privacy },
      { label: "Clientes · Eliminar datos", href: customers.dataDeletion },
      { label: "Negocios · Términos", href: business.terms },
      { label: "Negocios · Privacidad", href: business.privacy },
      { label: "Negocios · Eliminar datos", href: business.dataDeletion },
      { label: "Delivery · Términos", href: delivery.terms },
      { label: "Delivery · Privacidad", href: delivery.privacy },
      { label: "Delivery · Eliminar datos", href: delivery.dataDeletion },
      { label: "Cookies", href: "/cookies" },
    ],
  },
];

/** The short legal links of the footer's bottom bar (and of the sign-in pages' footer). */
export const BOTTOM_BAR_LINKS: readonly FooterLink[] = [
  { label: "Términos", href: business.terms },
  { label: "Privacidad", href: business.privacy },
  { label: "Eliminar datos", href: business.dataDeletion },
];

/** The sign-in pages' footer links: the usage guide and the business app's legal pages. */
export const SIGN_IN_FOOTER_LINKS: readonly FooterLink[] = [
  { label: "Documentación", href: "/documentacion" },
  ...BOTTOM_BAR_LINKS,
];
