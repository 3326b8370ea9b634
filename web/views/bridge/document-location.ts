// The hand-off reads and replaces the document location through this module so
// that tests can observe the replacement without leaving the test document.
import type { LocationParts } from "./hosted-url";

export function currentLocation(): LocationParts {
  const { pathname, search, hash } = window.location;
  return { pathname, search, hash };
}

/** Replaces the document without adding a history entry. */
export function replaceDocumentLocation(url: string): void {
  window.location.replace(url);
}
