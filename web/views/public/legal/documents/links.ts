// Inline link snippets shared by the built-in legal documents.
import {
  CONTACT_EMAIL,
  LEGAL_EMAIL,
  MAKER_NAME,
  MAKER_SITE_URL,
  PRIVACY_EMAIL,
  THIRD_PARTY_POLICIES,
} from "@/components/public/site";

const mail = (address: string) => `[${address}](mailto:${address})`;

export const MAIL_PRIVACY = mail(PRIVACY_EMAIL);
export const MAIL_LEGAL = mail(LEGAL_EMAIL);
export const MAIL_CONTACT = mail(CONTACT_EMAIL);
export const MAKER = MAKER_NAME;
export const MAKER_SITE = `[${MAKER_SITE_URL.replace(/^https?:\/\//, "")}](${MAKER_SITE_URL})`;

export const POLICY = {
  supabase: `[política de privacidad de Supabase](${THIRD_PARTY_POLICIES.supabase})`,
  stripe: `[política de privacidad de Stripe](${THIRD_PARTY_POLICIES.stripe})`,
  paypal: `[política de privacidad de PayPal](${THIRD_PARTY_POLICIES.paypal})`,
  google: `[política de privacidad de Google](${THIRD_PARTY_POLICIES.google})`,
  apple: `[política de privacidad de Apple](${THIRD_PARTY_POLICIES.apple})`,
  sentry: `[política de privacidad de Sentry](${THIRD_PARTY_POLICIES.sentry})`,
};
