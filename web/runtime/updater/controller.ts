// The update controller: checks for a new deployment of the hosted application
// and then for a new build of the desktop application, installs what it found,
// reports progress in toasts and broadcasts its status to the page.
//
// The desktop bridge calls the two entry points at the bottom of this file: a
// check for the menus, the keyboard and the silent start-up check, and an
// install for the buttons of the page and of the controller's own toasts.
import { toast } from "sonner";
import { checkForAppUpdate, downloadAndInstallAppUpdate, restartApp, type AppUpdate } from "@/lib/shell";
import { replaceDocumentLocation } from "@/runtime/app-runtime/document-actions";
import { openExternalUrl, OPEN_EXTERNAL_URL_FAILED } from "@/runtime/bridge/open-external-url";
import { hostedUrl } from "@/views/bridge/hosted-url";
import { rememberAnnounced, wasAnnounced } from "./announcements";
import { findDeploymentUpdate, type DeploymentManifest } from "./deployment";
import { formatBytes } from "./format-bytes";
import { hostedWebOrigin, manualDownloadUrl } from "./settings";
import { broadcastUpdaterStatus, type UpdateKind, type UpdaterStatusRecord } from "./status";

export type UpdateCheckSource = "manual" | "auto";

export interface UpdateCheckOptions {
  /** A silent check shows no toast unless it finds an update to announce. */
  silent: boolean;
  source: UpdateCheckSource;
}

/** Every controller toast but the short notices carries this id, so each replaces the last. */
export const UPDATER_TOAST_ID = "desktop-updater-status";
/** How long the toasts that ask for a decision or report a failure stay. */
export const LONG_TOAST_MS = 20000;

export const TEXTS = {
  checkRunning: "Ya hay una verificación en curso.",
  installRunning: "Ya hay una actualización en instalación.",
  nothingPending: "Primero busca una actualización disponible.",
  searching: "Buscando actualizaciones...",
  deploymentTitle: "Nueva versión de Tallyvine disponible",
  deploymentDescription: "Hay un deployment nuevo listo. Presiona Actualizar para aplicarlo.",
  deploymentMessage: "Deployment nuevo disponible.",
  binaryDescription: "Presiona Instalar para comenzar la descarga.",
  upToDate: "Tu app ya está actualizada.",
  nothingFound: "No hay actualizaciones disponibles.",
  checkFailed: "No se pudo buscar la actualización.",
  genericFailure: "No se pudo completar la actualización.",
  manualOffer: "Si prefieres, descarga manualmente la versión más reciente.",
  applyingDeployment: "Actualizando Tallyvine...",
  applyingDeploymentDescription: "Limpiando cache local y cargando el deployment mas reciente.",
  applyingDeploymentMessage: "Aplicando deployment mas reciente...",
  deploymentFailure: "No se pudo aplicar el deployment mas reciente.",
  deploymentFailed: "No se pudo actualizar el deployment.",
  downloading: "Descargando actualización...",
  startingDownload: "Iniciando descarga...",
  preparingDownload: "Preparando descarga...",
  installingTitle: "Instalando actualización...",
  installingDescription: "Aplicando cambios y preparando reinicio.",
  installed: "Actualización instalada. Reiniciando app...",
  installedMessage: "Actualización instalada. Reiniciando...",
  installFailed: "No se pudo actualizar de forma automática.",
  restartFailed: "No se pudo reiniciar la app",
  restartFailedDescription: "La actualización ya está instalada. Cierra y vuelve a abrir Tallyvine para usarla.",
} as const;

export const availableText = (version: string) => `Actualización disponible: v${version}`;
export const sizeText = (bytes: number) => `Tamaño: ${formatBytes(bytes)}`;
export const progressTitle = (percent: number) => `Descargando actualización (${percent}%)`;
export const progressMessage = (percent: number) => `Descargando ${percent}%`;

type PendingUpdate =
  | { kind: "deployment"; manifest: DeploymentManifest; version: string | undefined }
  | { kind: "binary"; update: AppUpdate; version: string };

function failureText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message.trim() !== "") return error.message;
  if (typeof error === "string" && error.trim() !== "") return error;
  return fallback;
}

function manifestVersion(manifest: DeploymentManifest): string | undefined {
  const version = manifest.version;
  return typeof version === "string" && version.trim() !== "" ? version.trim() : undefined;
}

/** Unregisters every service worker and deletes every cache; a failure is the install's failure. */
async function clearServiceWorkersAndCaches(): Promise<void> {
  if (typeof navigator !== "undefined" && "serviceWorker" in navigator) {
    const registrations = await navigator.serviceWorker.getRegistrations();
    await Promise.all(registrations.map((registration) => registration.unregister()));
  }
  if (typeof caches !== "undefined") {
    const names = await caches.keys();
    await Promise.all(names.map((name) => caches.delete(name)));
  }
}

export interface UpdateController {
  check(options: UpdateCheckOptions): Promise<void>;
  install(): Promise<void>;
}

/**
 * One controller per bridge. At most one update is pending: finding one kind
 * forgets the other. Both flags are set before the first asynchronous step.
 */
export function createUpdateController(): UpdateController {
  let pending: PendingUpdate | null = null;
  let checking = false;
  let installing = false;

  const broadcast = (record: UpdaterStatusRecord) => broadcastUpdaterStatus(record);

  const offerManualDownload = () => {
    const url = manualDownloadUrl();
    if (url === "") return;
    toast.info(TEXTS.manualOffer, {
      duration: LONG_TOAST_MS,
      action: {
        label: "Abrir descargas",
        onClick: () => {
          openExternalUrl(url).catch(() => toast.error(OPEN_EXTERNAL_URL_FAILED));
        },
      },
    });
  };

  // A manual check always announces; an automatic one only the first time in
  // this browsing session for that kind and version.
  const shouldAnnounce = (source: UpdateCheckSource, kind: UpdateKind, version: string | undefined) => {
    if (source !== "auto") return true;
    if (wasAnnounced(kind, version)) return false;
    rememberAnnounced(kind, version);
    return true;
  };

  const check = async ({ silent, source }: UpdateCheckOptions): Promise<void> => {
    if (checking) {
      if (!silent) toast.info(TEXTS.checkRunning);
      return;
    }
    if (installing) {
      if (!silent) toast.info(TEXTS.installRunning);
      return;
    }
    checking = true;
    try {
      if (!silent) {
        toast.loading(TEXTS.searching, { id: UPDATER_TOAST_ID });
        broadcast({ status: "checking", message: TEXTS.searching });
      }
      try {
        const manifest = await findDeploymentUpdate(window.location.origin, hostedWebOrigin());
        if (manifest !== null) {
          const version = manifestVersion(manifest);
          pending = { kind: "deployment", manifest, version };
          if (shouldAnnounce(source, "deployment", version)) {
            toast.info(TEXTS.deploymentTitle, {
              id: UPDATER_TOAST_ID,
              description: TEXTS.deploymentDescription,
              duration: LONG_TOAST_MS,
              action: { label: "Actualizar", onClick: () => void install() },
            });
          }
          broadcast({ status: "available", version, updateKind: "deployment", message: TEXTS.deploymentMessage });
          return;
        }

        const update = await checkForAppUpdate();
        if (update === null) {
          // Nothing is offered any more, so nothing found before is pending either.
          pending = null;
          if (!silent) toast.success(TEXTS.upToDate, { id: UPDATER_TOAST_ID });
          broadcast({ status: "idle", message: TEXTS.nothingFound });
          return;
        }
        pending = { kind: "binary", update, version: update.version };
        if (shouldAnnounce(source, "binary", update.version)) {
          toast.info(availableText(update.version), {
            id: UPDATER_TOAST_ID,
            description: TEXTS.binaryDescription,
            duration: LONG_TOAST_MS,
            action: { label: "Instalar", onClick: () => void install() },
          });
        }
        broadcast({
          status: "available",
          version: update.version,
          updateKind: "binary",
          message: availableText(update.version),
        });
      } catch (error) {
        const message = failureText(error, TEXTS.genericFailure);
        if (!silent) {
          toast.error(TEXTS.checkFailed, {
            id: UPDATER_TOAST_ID,
            description: message,
            duration: LONG_TOAST_MS,
            action: { label: "Reintentar", onClick: () => void check({ silent: false, source: "manual" }) },
          });
        }
        broadcast({ status: silent ? "idle" : "failed", message });
        if (!silent) offerManualDownload();
      }
    } finally {
      checking = false;
    }
  };

  const installDeployment = async (current: Extract<PendingUpdate, { kind: "deployment" }>) => {
    const { version } = current;
    toast.loading(TEXTS.applyingDeployment, {
      id: UPDATER_TOAST_ID,
      description: TEXTS.applyingDeploymentDescription,
    });
    broadcast({ status: "installing", version, updateKind: "deployment", message: TEXTS.applyingDeploymentMessage });
    try {
      await clearServiceWorkersAndCaches();
      const target = hostedUrl(hostedWebOrigin() || window.location.origin, window.location);
      if (target === null) throw new Error(TEXTS.deploymentFailure);
      replaceDocumentLocation(target);
      if (pending === current) pending = null;
    } catch (error) {
      const message = failureText(error, TEXTS.deploymentFailure);
      toast.error(TEXTS.deploymentFailed, {
        id: UPDATER_TOAST_ID,
        description: message,
        duration: LONG_TOAST_MS,
        action: { label: "Reintentar", onClick: () => void install() },
      });
      broadcast({ status: "failed", version, updateKind: "deployment", message });
    }
  };

  const installBinary = async (current: Extract<PendingUpdate, { kind: "binary" }>) => {
    const { version, update } = current;
    const status = (record: Omit<UpdaterStatusRecord, "version" | "updateKind">) =>
      broadcast({ ...record, version, updateKind: "binary" });
    let downloaded = 0;
    let total: number | null = null;
    let lastProgress = "";

    toast.loading(TEXTS.downloading, { id: UPDATER_TOAST_ID });
    status({ status: "downloading", message: TEXTS.startingDownload });
    try {
      await downloadAndInstallAppUpdate(update.id, (event) => {
        switch (event.event) {
          case "Started": {
            const length = event.data.contentLength;
            total = length !== null && length > 0 ? length : null;
            downloaded = 0;
            lastProgress = "";
            const text = total !== null ? sizeText(total) : TEXTS.preparingDownload;
            toast.loading(TEXTS.downloading, { id: UPDATER_TOAST_ID, description: text });
            status(
              total !== null
                ? { status: "downloading", message: text, progressPercent: 0 }
                : { status: "downloading", message: text },
            );
            break;
          }
          case "Progress": {
            downloaded += event.data.chunkLength;
            const percent = total !== null ? Math.min(100, Math.round((downloaded / total) * 100)) : null;
            const title = percent !== null ? progressTitle(percent) : TEXTS.downloading;
            const description =
              total !== null
                ? `${formatBytes(downloaded)} de ${formatBytes(total)}`
                : `${formatBytes(downloaded)} descargados`;
            // A package arrives in thousands of chunks; redrawing the toast and
            // waking every listener only pays when what they show changes.
            const shown = `${title}\n${description}`;
            if (shown === lastProgress) break;
            lastProgress = shown;
            toast.loading(title, { id: UPDATER_TOAST_ID, description });
            status(
              percent !== null
                ? { status: "downloading", message: progressMessage(percent), progressPercent: percent }
                : { status: "downloading", message: TEXTS.downloading },
            );
            break;
          }
          case "Finished":
            toast.loading(TEXTS.installingTitle, { id: UPDATER_TOAST_ID, description: TEXTS.installingDescription });
            status({ status: "installing", message: TEXTS.installingTitle });
            break;
        }
      });
    } catch (error) {
      // The update stays pending, so "Reintentar" and "Instalar" can try again.
      const message = failureText(error, TEXTS.genericFailure);
      toast.error(TEXTS.installFailed, {
        id: UPDATER_TOAST_ID,
        description: message,
        duration: LONG_TOAST_MS,
        action: { label: "Reintentar", onClick: () => void install() },
      });
      status({ status: "failed", message });
      offerManualDownload();
      return;
    }

    toast.success(TEXTS.installed, { id: UPDATER_TOAST_ID });
    status({ status: "updated", message: TEXTS.installedMessage });
    if (pending === current) pending = null;
    const restart = async (): Promise<void> => {
      try {
        await restartApp();
      } catch {
        // The new build is on disk already: installing it again would not help,
        // only starting it does.
        toast.error(TEXTS.restartFailed, {
          id: UPDATER_TOAST_ID,
          description: TEXTS.restartFailedDescription,
          duration: LONG_TOAST_MS,
          action: { label: "Reintentar", onClick: () => void restart() },
        });
      }
    };
    await restart();
  };

  const install = async (): Promise<void> => {
    const current = pending;
    if (current === null) {
      toast.info(TEXTS.nothingPending);
      return;
    }
    if (installing) {
      toast.info(TEXTS.installRunning);
      return;
    }
    installing = true;
    try {
      if (current.kind === "deployment") await installDeployment(current);
      else await installBinary(current);
    } finally {
      installing = false;
    }
  };

  return { check, install };
}

// The controller of this document's bridge. A full navigation or reload starts
// a new document, and with it a controller that has nothing pending.
const controller = createUpdateController();

/** Looks for a deployment update, then for a new build of the application. */
export function checkForDesktopUpdates(options: UpdateCheckOptions): Promise<void> {
  return controller.check(options);
}

/** Installs the update found by the last check. */
export function installDesktopUpdate(): Promise<void> {
  return controller.install();
}
