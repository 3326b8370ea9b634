// Names of the page events the desktop bridge handles or sends. The shell sends
// some of them from its menus and tray on two paths (a shell event and a DOM
// event on the window); page code may send the others itself.

export const DESKTOP_NAVIGATE_EVENT = "tallyvine:desktop-navigate";
export const DESKTOP_RELOAD_VIEW_EVENT = "tallyvine:desktop-reload-view";
export const DESKTOP_LOGOUT_EVENT = "tallyvine:desktop-logout";
export const DESKTOP_OPEN_COMMAND_PALETTE_EVENT = "tallyvine:desktop-open-command-palette";
export const DESKTOP_COPY_DIAGNOSTICS_EVENT = "tallyvine:desktop-copy-diagnostics";
export const DESKTOP_RELAUNCH_APP_EVENT = "tallyvine:desktop-relaunch-app";
export const DESKTOP_CHECK_UPDATES_EVENT = "tallyvine:desktop-check-updates";
export const DESKTOP_INSTALL_UPDATE_EVENT = "tallyvine:desktop-install-update";
/** Sent by the bridge with an updater status record; never handled by it. */
export const DESKTOP_UPDATER_STATUS_EVENT = "tallyvine:desktop-updater-status";

/** Every event the bridge handles from the page itself. */
export const PAGE_EVENTS = [
  DESKTOP_NAVIGATE_EVENT,
  DESKTOP_RELOAD_VIEW_EVENT,
  DESKTOP_LOGOUT_EVENT,
  DESKTOP_OPEN_COMMAND_PALETTE_EVENT,
  DESKTOP_COPY_DIAGNOSTICS_EVENT,
  DESKTOP_RELAUNCH_APP_EVENT,
  DESKTOP_CHECK_UPDATES_EVENT,
  DESKTOP_INSTALL_UPDATE_EVENT,
] as const;

export type DesktopPageEvent = (typeof PAGE_EVENTS)[number];

/**
 * The events the bridge also takes from the shell's event bus. Installing an
 * update is left out on purpose: only a button of the page itself may start it,
 * never a message that any listener of the bus could send.
 */
export const SHELL_EVENTS: readonly DesktopPageEvent[] = PAGE_EVENTS.filter(
  (name) => name !== DESKTOP_INSTALL_UPDATE_EVENT,
);
