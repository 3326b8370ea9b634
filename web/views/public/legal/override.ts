// The published replacement of a built-in legal document, kept by the company in
// the database table tallyvine_legal_pages.
import { createClient } from "@/lib/supabase/client";

export type LegalOverride = {
  /** Main heading; the page's own title when the row has none. */
  title: string | null;
  /** The row's date as the badge shows it, or null to keep the built-in date. */
  updatedLabel: string | null;
  contentMarkdown: string;
};

const DATE_FORMAT = new Intl.DateTimeFormat("es-DO", { year: "numeric", month: "long", day: "2-digit" });

/** "07 de mayo de 2026" for a time stamp; null when it is not a date. */
export function formatLegalDate(timestamp: unknown): string | null {
  if (typeof timestamp !== "string" || timestamp.trim() === "") return null;
  const date = new Date(timestamp);
  return Number.isNaN(date.getTime()) ? null : DATE_FORMAT.format(date);
}

/**
 * Reads the published, not deleted row of `slug`. Any failure (no connection, no
 * row, an error answer, a row with no text) yields null and the page keeps its
 * built-in document; the reader is not told, since the built-in text is valid.
 */
export async function fetchLegalOverride(slug: string): Promise<LegalOverride | null> {
  try {
    const { data, error } = await createClient()
      .from("tallyvine_legal_pages")
      .select("title, content_markdown, updated_at")
      .eq("slug", slug)
      .eq("is_published", true)
      .is("deleted_at", null)
      .limit(1)
      .maybeSingle();
    if (error || !data) return null;
    const row = data as { title?: unknown; content_markdown?: unknown; updated_at?: unknown };
    // A text of blank lines would leave an empty card in place of the document.
    if (typeof row.content_markdown !== "string" || row.content_markdown.trim() === "") return null;
    const title = typeof row.title === "string" && row.title.trim() !== "" ? row.title.trim() : null;
    return { title, updatedLabel: formatLegalDate(row.updated_at), contentMarkdown: row.content_markdown };
  } catch {
    return null;
  }
}
