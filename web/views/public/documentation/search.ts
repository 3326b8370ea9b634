// Search of the usage guide: accents and letter case do not matter, every word of
// the query must occur somewhere in one entry.
import type { DocumentationBlock, DocumentationEntry } from "./types";

/** Lower case without diacritics: "Configuración" and "configuracion" are equal. */
export function normalizeSearchText(text: string): string {
  return text
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .trim();
}

function searchableText(entry: DocumentationEntry): string {
  return normalizeSearchText(
    [entry.title, entry.subtitle, entry.summary, ...entry.keywords, ...entry.details, ...entry.tips].join(" "),
  );
}

export type SearchResult = {
  blocks: { block: DocumentationBlock; entries: DocumentationEntry[] }[];
  /** Matches over all blocks; an entry shared by two blocks counts in each. */
  total: number;
};

export function searchDocumentation(blocks: readonly DocumentationBlock[], query: string): SearchResult {
  const terms = normalizeSearchText(query).split(/\s+/).filter(Boolean);
  const matches = (entry: DocumentationEntry) => {
    if (terms.length === 0) return true;
    const text = searchableText(entry);
    return terms.every((term) => text.includes(term));
  };
  const result = blocks.map((block) => ({ block, entries: block.entries.filter(matches) }));
  return { blocks: result, total: result.reduce((sum, b) => sum + b.entries.length, 0) };
}

/** The line under the search field. */
export function resultLine(query: string, total: number): string {
  if (normalizeSearchText(query) === "")
    return "Puedes buscar por subtítulos, módulos, palabras clave o tareas comunes.";
  return `${total} resultado${total === 1 ? "" : "s"} para tu búsqueda.`;
}
