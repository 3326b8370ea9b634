// The update controller's entry points, called by the desktop bridge: the menus'
// and the keyboard's manual checks, the silent check after start-up, and the
// install requested by a button of the page.
//
// Checking and installing are not built yet; until they are, both entry points
// accept the request and do nothing, so the bridge's wiring stays final.

export type UpdateCheckSource = "manual" | "auto";

export interface UpdateCheckOptions {
  /** A silent check shows no toast unless it finds an update to announce. */
  silent: boolean;
  source: UpdateCheckSource;
}

/** Looks for a deployment update, then for a new build of the application. */
export async function checkForDesktopUpdates(options: UpdateCheckOptions): Promise<void> {
  void options;
}

/** Installs the update found by the last check. */
export async function installDesktopUpdate(): Promise<void> {}
