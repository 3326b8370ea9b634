"use client";

import { CircleCheck, Download, Loader2, RefreshCw, TriangleAlert, type LucideIcon } from "lucide-react";
import { DESKTOP_CHECK_UPDATES_EVENT, DESKTOP_INSTALL_UPDATE_EVENT } from "@/runtime/bridge/events";
import { requestUpdaterAction, useUpdaterStatus, type UpdaterStatusRecord } from "./status";

type Tone = "info" | "success" | "primary" | "warning" | "destructive" | "neutral";

export interface IndicatorView {
  label: string;
  tone: Tone;
  icon: "spinner" | "download" | "check" | "warning" | "refresh";
  /** The request a click sends; null while the controller is busy. */
  sends: typeof DESKTOP_CHECK_UPDATES_EVENT | typeof DESKTOP_INSTALL_UPDATE_EVENT | null;
}

/** What the header pill shows and does for a status record. */
export function indicatorView(record: UpdaterStatusRecord): IndicatorView {
  const check = DESKTOP_CHECK_UPDATES_EVENT;
  const install = DESKTOP_INSTALL_UPDATE_EVENT;
  switch (record.status) {
    case "checking":
      return { label: "Buscando updates...", tone: "info", icon: "spinner", sends: null };
    case "available":
      if (record.updateKind === "deployment")
        return { label: "Actualizar app", tone: "success", icon: "download", sends: install };
      if (record.updateKind === "binary") {
        const label = record.version ? `Instalar v${record.version}` : "Instalar update";
        return { label, tone: "success", icon: "download", sends: install };
      }
      break;
    case "downloading": {
      const label =
        record.progressPercent !== undefined ? `Descargando ${record.progressPercent}%` : "Descargando update...";
      return { label, tone: "primary", icon: "spinner", sends: null };
    }
    case "installing":
      return { label: "Instalando update...", tone: "warning", icon: "spinner", sends: null };
    case "updated":
      return { label: "App actualizada", tone: "success", icon: "check", sends: check };
    case "failed":
      return { label: "Reintentar update", tone: "destructive", icon: "warning", sends: check };
  }
  return { label: "Buscar updates", tone: "neutral", icon: "refresh", sends: check };
}

const TONES: Record<Tone, string> = {
  info: "border-info/40 bg-info/10 text-info",
  success: "border-success/40 bg-success/10 text-success",
  primary: "border-primary/40 bg-primary/10 text-primary",
  warning: "border-warning/40 bg-warning/10 text-warning",
  destructive: "border-destructive/40 bg-destructive/10 text-destructive",
  neutral: "border-border bg-background text-muted-foreground hover:text-foreground",
};

const ICONS: Record<IndicatorView["icon"], LucideIcon> = {
  spinner: Loader2,
  download: Download,
  check: CircleCheck,
  warning: TriangleAlert,
  refresh: RefreshCw,
};

/**
 * A compact updates button for a page header, shown on windows at least 1024 px
 * wide. It follows the controller's status and, depending on it, asks for a
 * check or an install, or waits.
 */
export function DesktopUpdaterIndicator() {
  const record = useUpdaterStatus({ status: "idle", message: "Buscar actualizaciones" });
  const view = indicatorView(record);
  const Icon = ICONS[view.icon];
  const title = record.message || view.label;
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      disabled={view.sends === null}
      onClick={() => {
        if (view.sends !== null) requestUpdaterAction(view.sends);
      }}
      className={
        "hidden h-8 items-center gap-1.5 rounded-full border px-3 text-xs font-medium transition-colors lg:inline-flex " +
        "focus-visible:outline-2 focus-visible:outline-offset-2 disabled:cursor-default " +
        TONES[view.tone]
      }
    >
      <Icon aria-hidden="true" className={view.icon === "spinner" ? "h-3.5 w-3.5 animate-spin" : "h-3.5 w-3.5"} />
      <span>{view.label}</span>
    </button>
  );
}

export default DesktopUpdaterIndicator;
