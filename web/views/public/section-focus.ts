// Moving to a section of a long public page from its index.

/**
 * Scrolls the section with this id smoothly to the top of the view and moves the
 * focus to its heading, so that the keyboard and a screen reader continue there
 * rather than in the index. The focus is moved without scrolling: the one smooth
 * scroll brings the section into view, and a focus scroll on top of it would jump
 * first and then scroll again. A missing section is ignored.
 */
export function goToSection(id: string): void {
  const section = document.getElementById(id);
  if (!section) return;
  const heading = section.querySelector<HTMLElement>("h1, h2, h3, h4, h5, h6") ?? section;
  // Focusable by script only; the heading does not join the tab order.
  if (!heading.hasAttribute("tabindex")) heading.setAttribute("tabindex", "-1");
  heading.focus({ preventScroll: true });
  section.scrollIntoView({ behavior: "smooth", block: "start" });
}
