"use client";

import { CircleCheck, Download, Loader2, RefreshCw, TriangleAlert } from "lucide-react";
import { toast } from "sonner";
import { DESKTOP_CHECK_UPDATES_EVENT, DESKTOP_INSTALL_UPDATE_EVENT } from "@/runtime/bridge/events";
import { openExternalUrl, OPEN_EXTERNAL_URL_FAILED } from "@/runtime/bridge/open-external-url";
import { manualDownloadUrl } from "./settings";
import { requestUpdaterAction, useUpdaterStatus, type UpdaterStatusRecord } from "./status";

const READY = "Listo para buscar actualizaciones.";

const BUTTON =
  "inline-flex h-9 items-center justify-center gap-2 rounded-lg px-3 text-sm font-medium transition-colors " +
  "focus-visible:outline-2 focus-visible:outline-offset-2 disabled:cursor-not-allowed disabled:opacity-50";
const OUTLINE = `${BUTTON} border border-border bg-background text-foreground shadow-sm hover:bg-accent`;
const PRIMARY = `${BUTTON} bg-primary text-primary-foreground shadow-sm hover:bg-primary/90`;
const QUIET = `${BUTTON} text-muted-foreground hover:bg-accent hover:text-foreground`;

/** The line under the card's title for a status record. */
export function settingsStatusLine(record: UpdaterStatusRecord): string {
  switch (record.status) {
    case "available":
      return record.version ? `Nueva versión v${record.version} disponible.` : "Nueva versión disponible.";
    case "downloading":
      return record.progressPercent !== undefined
        ? `Descargando ${record.progressPercent}%`
        : "Descargando actualización...";
    case "updated":
      return "App actualizada.";
    default:
      return record.message || READY;
  }
}

function StatusIcon({ status }: { status: UpdaterStatusRecord["status"] }) {
  const size = "h-5 w-5 shrink-0";
  switch (status) {
    case "checking":
    case "downloading":
    case "installing":
      return <Loader2 aria-hidden="true" className={`${size} animate-spin text-info`} />;
    case "available":
      return <Download aria-hidden="true" className={`${size} text-success`} />;
    case "updated":
      return <CircleCheck aria-hidden="true" className={`${size} text-success`} />;
    case "failed":
      return <TriangleAlert aria-hidden="true" className={`${size} text-destructive`} />;
    default:
      return <RefreshCw aria-hidden="true" className={`${size} text-muted-foreground`} />;
  }
}

/**
 * The updates card of a settings page: the controller's last status, a button to
 * look for updates, one to install what was found and, when this build names a
 * downloads page, a way to download by hand.
 */
export function DesktopUpdaterSettingsCard() {
  const record = useUpdaterStatus({ status: "idle", message: READY });
  const busy = record.status === "checking" || record.status === "downloading" || record.status === "installing";
  const downloadsUrl = manualDownloadUrl();

  const openDownloads = () => {
    openExternalUrl(downloadsUrl).catch(() => toast.error(OPEN_EXTERNAL_URL_FAILED));
  };

  return (
    <section
      aria-labelledby="desktop-updater-title"
      className="flex flex-col gap-4 rounded-xl border border-border bg-card p-4 text-card-foreground shadow-sm md:flex-row md:items-center md:justify-between"
    >
      <div className="flex min-w-0 items-start gap-3">
        <StatusIcon status={record.status} />
        <div className="min-w-0">
          <h3 id="desktop-updater-title" className="text-sm font-semibold">
            Actualizaciones de escritorio
          </h3>
          <p role="status" className="mt-0.5 text-sm text-muted-foreground">
            {settingsStatusLine(record)}
          </p>
        </div>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <button
          type="button"
          className={OUTLINE}
          disabled={busy}
          onClick={() => requestUpdaterAction(DESKTOP_CHECK_UPDATES_EVENT)}
        >
          Buscar
        </button>
        <button
          type="button"
          className={PRIMARY}
          disabled={record.status !== "available"}
          onClick={() => requestUpdaterAction(DESKTOP_INSTALL_UPDATE_EVENT)}
        >
          Instalar
        </button>
        {downloadsUrl !== "" ? (
          <button type="button" className={QUIET} onClick={openDownloads}>
            Descarga manual
          </button>
        ) : null}
      </div>
    </section>
  );
}

export default DesktopUpdaterSettingsCard;
