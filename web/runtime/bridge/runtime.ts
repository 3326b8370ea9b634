// This bundle is built for the desktop shell only.

/** Whether the page runs inside the desktop shell; always so in this bundle. */
export function isDesktopRuntime(): boolean {
  return true;
}
