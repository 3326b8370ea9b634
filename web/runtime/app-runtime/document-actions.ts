// Document-level actions kept in one place so that tests can stand in for them
// (a test document cannot be reloaded or navigated).

export function reloadDocument(): void {
  window.location.reload();
}

/** A full document navigation that adds a history entry. */
export function assignDocumentLocation(url: string): void {
  window.location.assign(url);
}

/** A full document navigation that replaces the current history entry. */
export function replaceDocumentLocation(url: string): void {
  window.location.replace(url);
}
