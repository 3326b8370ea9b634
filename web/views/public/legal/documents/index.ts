// The nine built-in legal documents by route.
import type { LegalDocumentData } from "../types";
import businessDataDeletion from "./business-data-deletion";
import businessPrivacy from "./business-privacy";
import businessTerms from "./business-terms";
import deliveryDataDeletion from "./delivery-data-deletion";
import deliveryPrivacy from "./delivery-privacy";
import deliveryTerms from "./delivery-terms";
import tallyvineDataDeletion from "./tallyvine-data-deletion";
import tallyvinePrivacy from "./tallyvine-privacy";
import tallyvineTerms from "./tallyvine-terms";

export const LEGAL_DOCUMENTS: Readonly<Record<string, LegalDocumentData>> = {
  "/tallyvine/terms": tallyvineTerms,
  "/tallyvine/privacy": tallyvinePrivacy,
  "/tallyvine/data-deletion": tallyvineDataDeletion,
  "/tallyvine-business/terms": businessTerms,
  "/tallyvine-business/privacy": businessPrivacy,
  "/tallyvine-business/data-deletion": businessDataDeletion,
  "/tallyvine-delivery/terms": deliveryTerms,
  "/tallyvine-delivery/privacy": deliveryPrivacy,
  "/tallyvine-delivery/data-deletion": deliveryDataDeletion,
};
