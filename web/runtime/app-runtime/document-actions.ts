// Document-level actions kept in one place so that tests can stand in for them
// (a test document cannot be reloaded).

export function reloadDocument(): void {
  window.location.reload();
}
