// Which section the legal navigation highlights. The rule reads a scroll offset and
// the sections' offsets: the last section whose top is at or above the offset plus
// 180 px is active. In the desktop runtime the document does not scroll; the page's
// main element does, so offsets are measured inside that element.

export const ACTIVE_SECTION_REFERENCE_PX = 180;

export type SectionRef = { id: string };

/**
 * `topOf` gives a section's top offset, or null when its element does not exist.
 * Before any section reaches the line the first one stays active.
 */
export function activeSectionAt(
  sections: readonly SectionRef[],
  topOf: (id: string) => number | null,
  scrollOffset: number,
): string | null {
  const reference = scrollOffset + ACTIVE_SECTION_REFERENCE_PX;
  let active = sections[0]?.id ?? null;
  for (const { id } of sections) {
    const top = topOf(id);
    if (top !== null && top <= reference) active = id;
  }
  return active;
}

/**
 * Applies the rule inside `container`. Offsets are taken relative to the container's
 * content, and the part of the container scrolled off the top of the window counts as
 * scrolled too, so the result is the same whether the container or the window scrolls.
 */
export function activeSectionIn(container: HTMLElement, sections: readonly SectionRef[]): string | null {
  const containerTop = container.getBoundingClientRect().top;
  const scrollOffset = container.scrollTop + Math.max(0, -containerTop);
  const doc = container.ownerDocument;
  return activeSectionAt(
    sections,
    (id) => {
      const element = doc.getElementById(id);
      if (!element || !container.contains(element)) return null;
      return element.getBoundingClientRect().top - containerTop + container.scrollTop;
    },
    scrollOffset,
  );
}
