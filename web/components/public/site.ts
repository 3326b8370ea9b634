// The product and maker names and the addresses used by the public pages. The names
// and the support mailbox come from the build settings; the rest are fixed
// here because no page of the desktop client needs them anywhere else.

export const PRODUCT_NAME = process.env.NEXT_PUBLIC_TALLYVINE_PRODUCT_NAME || "Tallyvine";

export const MAKER_NAME = process.env.NEXT_PUBLIC_TALLYVINE_MAKER_NAME || "Orvex Solutions";

/** The maker's web site. */
export const MAKER_SITE_URL = "https://orvexsolutions.com";
/** The maker's general support site. */
export const MAKER_SUPPORT_SITE_URL = "https://soporte.orvexsolutions.com";
/** The maker's support page for this product; it also carries the service status. */
export const PRODUCT_SUPPORT_URL = "https://soporte.orvexsolutions.com/tallyvine";

export const SOCIAL_LINKS = [
  { name: "Twitter", href: "https://twitter.com/orvexsolutions" },
  { name: "Instagram", href: "https://www.instagram.com/orvexsolutions" },
  { name: "LinkedIn", href: "https://www.linkedin.com/company/orvexsolutions" },
  { name: "GitHub", href: "https://github.com/orvexsolutions" },
] as const;

/** General contact of the product. */
export const CONTACT_EMAIL = process.env.NEXT_PUBLIC_TALLYVINE_PRODUCT_SUPPORT_MAILBOX || "soporte@tallyvine.com";
/** Requests about personal data: access, correction, deletion. */
export const PRIVACY_EMAIL = "privacidad@tallyvine.com";
/** Legal notices and questions about the terms. */
export const LEGAL_EMAIL = "legal@tallyvine.com";

/** Privacy policies of the outside services named in the legal documents. */
export const THIRD_PARTY_POLICIES = {
  supabase: "https://supabase.com/privacy",
  stripe: "https://stripe.com/privacy",
  paypal: "https://www.paypal.com/legalhub/privacy-full",
  google: "https://policies.google.com/privacy",
  apple: "https://www.apple.com/legal/privacy/",
  sentry: "https://sentry.io/privacy/",
} as const;
