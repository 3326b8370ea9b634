// The built-in legal documents are data: each section has the navigation's id and
// title and its blocks of prose. Inline text may carry **emphasis** and
// [links](target); that syntax is only read in these built-in texts, never in a
// published text from the database.

export type LegalBlock = string | { h3: string } | { ul: readonly string[] } | { ol: readonly string[] };

export type LegalSectionContent = {
  id: string;
  /** Title in the navigation. */
  title: string;
  /** Heading in the document, when it differs from the navigation's title. */
  heading?: string;
  blocks: readonly LegalBlock[];
};

export type LegalDocumentData = {
  title: string;
  lastUpdated: string;
  /** Key of the published replacement; absent for documents that are never replaced. */
  cmsSlug?: string;
  sections: readonly LegalSectionContent[];
};

export type LegalSection = { id: string; title: string };
