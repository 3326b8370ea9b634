import type { Metadata } from "next";
import { LegalDocumentBody } from "./LegalDocumentBody";
import { LegalLayout } from "./LegalLayout";
import type { LegalDocumentData } from "./types";

/** A legal page from its built-in document. */
export function LegalPage({ document }: { document: LegalDocumentData }) {
  return (
    <LegalLayout
      title={document.title}
      lastUpdated={document.lastUpdated}
      sections={document.sections.map(({ id, title }) => ({ id, title }))}
      cmsSlug={document.cmsSlug}
    >
      <LegalDocumentBody sections={document.sections} />
    </LegalLayout>
  );
}

export function legalMetadata(document: LegalDocumentData): Metadata {
  return { title: document.title };
}
