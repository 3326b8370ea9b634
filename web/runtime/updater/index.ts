// The updater interface of the desktop runtime. The local settings route and the
// pages with a header are the hosted application's, so no page of this bundle
// renders the card or the indicator; they are kept ready for one that does.
export {
  checkForDesktopUpdates,
  installDesktopUpdate,
  type UpdateCheckOptions,
  type UpdateCheckSource,
} from "./controller";
export { DesktopUpdaterIndicator } from "./DesktopUpdaterIndicator";
export { DesktopUpdaterSettingsCard } from "./DesktopUpdaterSettingsCard";
export { formatBytes } from "./format-bytes";
export { broadcastUpdaterStatus, type UpdaterStatusRecord, type UpdaterStatus, type UpdateKind } from "./status";
