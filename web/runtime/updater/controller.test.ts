import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppUpdate, AppUpdateDownloadHandler } from "@/lib/shell";
import { DESKTOP_UPDATER_STATUS_EVENT } from "@/runtime/bridge/events";
import { createUpdateController, LONG_TOAST_MS, UPDATER_TOAST_ID, type UpdateController } from "./controller";
import type { UpdaterStatusRecord } from "./status";

const shell = vi.hoisted(() => ({
  checkForAppUpdate: vi.fn(),
  downloadAndInstallAppUpdate: vi.fn(),
  restartApp: vi.fn(),
}));
vi.mock("@/lib/shell", () => shell);

const documentActions = vi.hoisted(() => ({
  reloadDocument: vi.fn(),
  assignDocumentLocation: vi.fn(),
  replaceDocumentLocation: vi.fn(),
}));
vi.mock("@/runtime/app-runtime/document-actions", () => documentActions);

const opener = vi.hoisted(() => ({ openExternalUrl: vi.fn(async () => undefined) }));
vi.mock("@/runtime/bridge/open-external-url", () => ({
  ...opener,
  OPEN_EXTERNAL_URL_FAILED: "La aplicación de escritorio no pudo abrir la URL externa.",
}));

const HOSTED = "https://app.example.test";
const LOCAL = window.location.origin;
const BUILT = {
  app: "Tallyvine",
  version: "0.1.0",
  deploymentId: "a".repeat(40),
  gitSha: "a".repeat(40),
  generatedAt: "2026-12-01T10:00:00Z",
};

function update(version = "1.2.0", id = 7): AppUpdate {
  return { id, version, currentVersion: "1.0.0", date: "", body: "", rawJson: {} };
}

type Answer = { status?: number; body: unknown } | Error;
let manifests: { local: Answer; remote: Answer };
let fetchMock: ReturnType<typeof vi.fn>;
let statuses: UpdaterStatusRecord[];
let controller: UpdateController;

function answer(a: Answer): Response {
  if (a instanceof Error) throw a;
  const text = typeof a.body === "string" ? a.body : JSON.stringify(a.body);
  return new Response(text, { status: a.status ?? 200, headers: { "content-type": "application/json" } });
}

function onStatus(event: Event) {
  statuses.push((event as CustomEvent).detail);
}

const lastStatus = () => statuses.at(-1);
const toastCalls = (kind: "info" | "success" | "error" | "loading") => vi.mocked(toast[kind]).mock.calls;

/** Runs the action button of the last toast of `kind`. */
async function clickToastAction(kind: "info" | "error", label: string) {
  const options = toastCalls(kind).at(-1)?.[1] as { action?: { label: string; onClick: (e: unknown) => void } };
  expect(options?.action?.label).toBe(label);
  options.action!.onClick({});
  await vi.waitFor(() => undefined);
}

beforeEach(() => {
  vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", HOSTED);
  vi.stubEnv("NEXT_PUBLIC_DESKTOP_UPDATES_URL", "");
  manifests = { local: { body: BUILT }, remote: { body: BUILT } };
  fetchMock = vi.fn(async (input: string) =>
    answer(new URL(input).searchParams.has("local") ? manifests.local : manifests.remote),
  );
  vi.stubGlobal("fetch", fetchMock);
  for (const fn of [...Object.values(shell), ...Object.values(documentActions), opener.openExternalUrl]) fn.mockReset();
  opener.openExternalUrl.mockResolvedValue(undefined);
  shell.checkForAppUpdate.mockResolvedValue(null);
  shell.restartApp.mockResolvedValue(undefined);
  for (const kind of ["info", "success", "error", "loading"] as const) vi.spyOn(toast, kind);
  window.sessionStorage.clear();
  statuses = [];
  window.addEventListener(DESKTOP_UPDATER_STATUS_EVENT, onStatus);
  controller = createUpdateController();
});

afterEach(() => {
  window.removeEventListener(DESKTOP_UPDATER_STATUS_EVENT, onStatus);
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe("deployment check", () => {
  it("fetches the local manifest, then the hosted one, uncached and asking for JSON", async () => {
    vi.spyOn(Date, "now").mockReturnValue(1765790000000);
    await controller.check({ silent: true, source: "auto" });
    expect(fetchMock.mock.calls).toEqual([
      [
        `${LOCAL}/desktop-version.json?local=1765790000000`,
        { cache: "no-store", headers: { Accept: "application/json" } },
      ],
      [
        `${HOSTED}/desktop-version.json?remote=1765790000000`,
        { cache: "no-store", headers: { Accept: "application/json" } },
      ],
    ]);
  });

  it.each<{ name: string; local?: Answer; remote: Answer; found: boolean }>([
    {
      name: "same deploymentId, different generatedAt",
      remote: { body: { ...BUILT, generatedAt: "2026-12-14T09:00:00Z" } },
      found: false,
    },
    {
      name: "another deploymentId",
      remote: { body: { ...BUILT, deploymentId: "b".repeat(40), version: "0.2.0" } },
      found: true,
    },
    {
      name: "no identity fields in the hosted manifest",
      remote: { body: { app: "Tallyvine", generatedAt: "2026-12-14T09:00:00Z" } },
      found: false,
    },
    {
      name: "empty identity fields fall through to version",
      remote: { body: { deploymentId: "", gitSha: " ", version: "0.2.0" } },
      found: true,
    },
    {
      name: "no identity in the local manifest",
      local: { body: { app: "Tallyvine" } },
      remote: { body: { deploymentId: "b" } },
      found: false,
    },
    { name: "hosted manifest missing (404)", remote: { status: 404, body: { deploymentId: "b" } }, found: false },
    { name: "hosted manifest is an array", remote: { body: [{ deploymentId: "b" }] }, found: false },
    { name: "hosted manifest is not JSON", remote: { body: "<html>deploy</html>" }, found: false },
    {
      name: "hosted manifest far too large",
      remote: { body: { deploymentId: "b", padding: "x".repeat(70 * 1024) } },
      found: false,
    },
  ])("$name", async ({ local, remote, found }) => {
    if (local) manifests.local = local;
    manifests.remote = remote;
    await controller.check({ silent: false, source: "manual" });
    if (found) {
      expect(lastStatus()).toMatchObject({
        status: "available",
        updateKind: "deployment",
        message: "Deployment nuevo disponible.",
      });
      expect(shell.checkForAppUpdate).not.toHaveBeenCalled();
    } else {
      expect(lastStatus()).toEqual({ status: "idle", message: "No hay actualizaciones disponibles." });
      expect(shell.checkForAppUpdate).toHaveBeenCalledTimes(1);
    }
  });

  it("without a hosted origin compares the local manifest with itself", async () => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", "");
    await controller.check({ silent: true, source: "auto" });
    expect(fetchMock.mock.calls.map(([url]) => new URL(url).origin)).toEqual([LOCAL, LOCAL]);
    expect(shell.checkForAppUpdate).toHaveBeenCalledTimes(1);
  });

  it("an unreachable hosted origin fails the check without asking the shell", async () => {
    manifests.remote = new TypeError("Failed to fetch");
    await controller.check({ silent: false, source: "manual" });
    expect(shell.checkForAppUpdate).not.toHaveBeenCalled();
    expect(lastStatus()).toEqual({ status: "failed", message: "Failed to fetch" });
  });
});

describe("check", () => {
  it("a manual check shows its progress and announces a deployment update with its version", async () => {
    manifests.remote = { body: { ...BUILT, deploymentId: "b".repeat(40), version: "0.2.0" } };
    await controller.check({ silent: false, source: "manual" });
    expect(statuses).toEqual([
      { status: "checking", message: "Buscando actualizaciones..." },
      { status: "available", version: "0.2.0", updateKind: "deployment", message: "Deployment nuevo disponible." },
    ]);
    expect(toastCalls("loading")).toEqual([["Buscando actualizaciones...", { id: UPDATER_TOAST_ID }]]);
    expect(toastCalls("info")).toEqual([
      [
        "Nueva versión de Tallyvine disponible",
        expect.objectContaining({
          id: UPDATER_TOAST_ID,
          description: "Hay un deployment nuevo listo. Presiona Actualizar para aplicarlo.",
          duration: LONG_TOAST_MS,
          action: expect.objectContaining({ label: "Actualizar" }),
        }),
      ],
    ]);
  });

  it("a manual check that finds nothing says the app is current", async () => {
    await controller.check({ silent: false, source: "manual" });
    expect(toastCalls("success")).toEqual([["Tu app ya está actualizada.", { id: UPDATER_TOAST_ID }]]);
    expect(lastStatus()).toEqual({ status: "idle", message: "No hay actualizaciones disponibles." });
  });

  it("announces a build once per browsing session to automatic checks, always to manual ones", async () => {
    shell.checkForAppUpdate.mockResolvedValue(update("1.2.0"));
    const available = {
      status: "available",
      version: "1.2.0",
      updateKind: "binary",
      message: "Actualización disponible: v1.2.0",
    };

    await controller.check({ silent: true, source: "auto" });
    expect(statuses).toEqual([available]);
    expect(toastCalls("info")).toEqual([
      [
        "Actualización disponible: v1.2.0",
        expect.objectContaining({
          id: UPDATER_TOAST_ID,
          description: "Presiona Instalar para comenzar la descarga.",
          duration: LONG_TOAST_MS,
          action: expect.objectContaining({ label: "Instalar" }),
        }),
      ],
    ]);
    expect(window.sessionStorage.getItem("tallyvine:desktop-update-notified:binary:1.2.0")).toBe("1");

    // A new document of the same session has a new controller but the same memory.
    await createUpdateController().check({ silent: true, source: "auto" });
    expect(statuses).toEqual([available, available]);
    expect(toastCalls("info")).toHaveLength(1);

    await controller.check({ silent: false, source: "manual" });
    expect(toastCalls("info")).toHaveLength(2);

    // Another version is another announcement.
    shell.checkForAppUpdate.mockResolvedValue(update("1.3.0"));
    await controller.check({ silent: true, source: "auto" });
    expect(toastCalls("info")).toHaveLength(3);
  });

  it("remembers a deployment without a version under 'unknown'", async () => {
    manifests.remote = { body: { deploymentId: "b".repeat(40) } };
    await controller.check({ silent: true, source: "auto" });
    expect(window.sessionStorage.getItem("tallyvine:desktop-update-notified:deployment:unknown")).toBe("1");
    expect(lastStatus()).toEqual({
      status: "available",
      version: undefined,
      updateKind: "deployment",
      message: "Deployment nuevo disponible.",
    });
  });

  it("a silent check that fails broadcasts idle with the error and shows no toast", async () => {
    shell.checkForAppUpdate.mockRejectedValue(new Error("updater not available"));
    await controller.check({ silent: true, source: "auto" });
    expect(statuses).toEqual([{ status: "idle", message: "updater not available" }]);
    for (const kind of ["info", "success", "error", "loading"] as const) expect(toastCalls(kind)).toEqual([]);
  });

  it("an interactive check that fails offers to retry; the retry is a manual check", async () => {
    shell.checkForAppUpdate.mockRejectedValueOnce(new Error("")).mockResolvedValueOnce(null);
    await controller.check({ silent: false, source: "manual" });
    expect(lastStatus()).toEqual({ status: "failed", message: "No se pudo completar la actualización." });
    expect(toastCalls("error")).toEqual([
      [
        "No se pudo buscar la actualización.",
        expect.objectContaining({
          id: UPDATER_TOAST_ID,
          description: "No se pudo completar la actualización.",
          duration: LONG_TOAST_MS,
        }),
      ],
    ]);
    // The manual-download setting is empty in this build: no offer.
    expect(toastCalls("info")).toEqual([]);

    await clickToastAction("error", "Reintentar");
    await vi.waitFor(() =>
      expect(toastCalls("success")).toEqual([["Tu app ya está actualizada.", { id: UPDATER_TOAST_ID }]]),
    );
  });

  it("offers the manual downloads when the setting names a page", async () => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_UPDATES_URL", " https://tallyvine.com/descargas ");
    shell.checkForAppUpdate.mockRejectedValue(new Error("sin conexión"));
    await controller.check({ silent: false, source: "manual" });
    const offer = toastCalls("info").at(-1)!;
    expect(offer[0]).toBe("Si prefieres, descarga manualmente la versión más reciente.");
    expect(offer[1]).not.toHaveProperty("id");
    expect(offer[1]).toMatchObject({ duration: LONG_TOAST_MS });
    await clickToastAction("info", "Abrir descargas");
    expect(opener.openExternalUrl).toHaveBeenCalledWith("https://tallyvine.com/descargas");
  });

  it("a silent failure makes no offer even with the setting", async () => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_UPDATES_URL", "https://tallyvine.com/descargas");
    shell.checkForAppUpdate.mockRejectedValue(new Error("sin conexión"));
    await controller.check({ silent: true, source: "auto" });
    expect(toastCalls("info")).toEqual([]);
  });
});

describe("overlapping requests", () => {
  it("a check during a check only tells so, and a silent one not even that", async () => {
    let finish!: (value: AppUpdate | null) => void;
    shell.checkForAppUpdate.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    const first = controller.check({ silent: false, source: "manual" });
    await controller.check({ silent: false, source: "manual" });
    await controller.check({ silent: true, source: "auto" });
    expect(toastCalls("info")).toEqual([["Ya hay una verificación en curso."]]);
    await vi.waitFor(() => expect(shell.checkForAppUpdate).toHaveBeenCalledTimes(1));
    finish(null);
    await first;
    // The flag is cleared at the end: the next check runs.
    await controller.check({ silent: true, source: "auto" });
    expect(shell.checkForAppUpdate).toHaveBeenCalledTimes(2);
  });

  it("during an install, a check and a second install only tell so", async () => {
    shell.checkForAppUpdate.mockResolvedValue(update());
    await controller.check({ silent: true, source: "auto" });
    let finishDownload!: () => void;
    shell.downloadAndInstallAppUpdate.mockReturnValue(new Promise<void>((resolve) => (finishDownload = resolve)));
    const installing = controller.install();
    await controller.check({ silent: false, source: "manual" });
    await controller.install();
    await controller.check({ silent: true, source: "auto" });
    expect(toastCalls("info").slice(1)).toEqual([
      ["Ya hay una actualización en instalación."],
      ["Ya hay una actualización en instalación."],
    ]);
    finishDownload();
    await installing;
  });

  it("an install does not wait for a running check", async () => {
    shell.checkForAppUpdate.mockResolvedValueOnce(update()).mockReturnValueOnce(new Promise(() => undefined));
    await controller.check({ silent: true, source: "auto" });
    void controller.check({ silent: true, source: "auto" });
    await vi.waitFor(() => expect(shell.checkForAppUpdate).toHaveBeenCalledTimes(2));
    shell.downloadAndInstallAppUpdate.mockResolvedValue(undefined);
    await controller.install();
    expect(shell.downloadAndInstallAppUpdate).toHaveBeenCalledTimes(1);
    expect(shell.restartApp).toHaveBeenCalledTimes(1);
  });
});

describe("install", () => {
  it("with nothing pending asks for a check first", async () => {
    await controller.install();
    expect(toastCalls("info")).toEqual([["Primero busca una actualización disponible."]]);
    expect(statuses).toEqual([]);
  });

  it("a check that finds nothing leaves nothing to install", async () => {
    shell.checkForAppUpdate.mockResolvedValueOnce(update()).mockResolvedValueOnce(null);
    await controller.check({ silent: true, source: "auto" });
    await controller.check({ silent: true, source: "auto" });
    await controller.install();
    expect(shell.downloadAndInstallAppUpdate).not.toHaveBeenCalled();
    expect(toastCalls("info").at(-1)).toEqual(["Primero busca una actualización disponible."]);
  });

  it("downloads with progress, installs and restarts", async () => {
    shell.checkForAppUpdate.mockResolvedValue(update("1.2.0", 9));
    await controller.check({ silent: true, source: "auto" });
    statuses = [];
    vi.mocked(toast.loading).mockClear();
    shell.downloadAndInstallAppUpdate.mockImplementation(async (id: number, onEvent: AppUpdateDownloadHandler) => {
      expect(id).toBe(9);
      onEvent({ event: "Started", data: { contentLength: 2048 } });
      onEvent({ event: "Progress", data: { chunkLength: 1024 } });
      onEvent({ event: "Progress", data: { chunkLength: 1024 } });
      onEvent({ event: "Finished" });
    });
    await controller.install();

    const binary = { version: "1.2.0", updateKind: "binary" };
    expect(statuses).toEqual([
      { status: "downloading", message: "Iniciando descarga...", ...binary },
      { status: "downloading", message: "Tamaño: 2.0 KB", progressPercent: 0, ...binary },
      { status: "downloading", message: "Descargando 50%", progressPercent: 50, ...binary },
      { status: "downloading", message: "Descargando 100%", progressPercent: 100, ...binary },
      { status: "installing", message: "Instalando actualización...", ...binary },
      { status: "updated", message: "Actualización instalada. Reiniciando...", ...binary },
    ]);
    expect(toastCalls("loading")).toEqual([
      ["Descargando actualización...", { id: UPDATER_TOAST_ID }],
      ["Descargando actualización...", { id: UPDATER_TOAST_ID, description: "Tamaño: 2.0 KB" }],
      ["Descargando actualización (50%)", { id: UPDATER_TOAST_ID, description: "1.0 KB de 2.0 KB" }],
      ["Descargando actualización (100%)", { id: UPDATER_TOAST_ID, description: "2.0 KB de 2.0 KB" }],
      [
        "Instalando actualización...",
        { id: UPDATER_TOAST_ID, description: "Aplicando cambios y preparando reinicio." },
      ],
    ]);
    expect(toastCalls("success")).toEqual([["Actualización instalada. Reiniciando app...", { id: UPDATER_TOAST_ID }]]);
    expect(shell.restartApp).toHaveBeenCalledTimes(1);

    // Installed and forgotten.
    await controller.install();
    expect(toastCalls("info").at(-1)).toEqual(["Primero busca una actualización disponible."]);
  });

  it("with an unknown total shows a running byte count and no percentage", async () => {
    shell.checkForAppUpdate.mockResolvedValue(update());
    await controller.check({ silent: true, source: "auto" });
    statuses = [];
    vi.mocked(toast.loading).mockClear();
    shell.downloadAndInstallAppUpdate.mockImplementation(async (_id: number, onEvent: AppUpdateDownloadHandler) => {
      onEvent({ event: "Started", data: { contentLength: null } });
      onEvent({ event: "Progress", data: { chunkLength: 1536 } });
      onEvent({ event: "Progress", data: { chunkLength: 10 * 1024 * 1024 } });
    });
    await controller.install();
    expect(toastCalls("loading").slice(1)).toEqual([
      ["Descargando actualización...", { id: UPDATER_TOAST_ID, description: "Preparando descarga..." }],
      ["Descargando actualización...", { id: UPDATER_TOAST_ID, description: "1.5 KB descargados" }],
      ["Descargando actualización...", { id: UPDATER_TOAST_ID, description: "10 MB descargados" }],
    ]);
    const downloading = statuses.filter((s) => s.status === "downloading");
    expect(downloading.map((s) => s.message)).toEqual([
      "Iniciando descarga...",
      "Preparando descarga...",
      "Descargando actualización...",
      "Descargando actualización...",
    ]);
    expect(downloading.every((s) => !("progressPercent" in s))).toBe(true);
  });

  it("redraws the progress only when the shown text changes", async () => {
    shell.checkForAppUpdate.mockResolvedValue(update());
    await controller.check({ silent: true, source: "auto" });
    statuses = [];
    vi.mocked(toast.loading).mockClear();
    const total = 20 * 1024 * 1024;
    shell.downloadAndInstallAppUpdate.mockImplementation(async (_id: number, onEvent: AppUpdateDownloadHandler) => {
      onEvent({ event: "Started", data: { contentLength: total } });
      for (let done = 0; done < total; done += 1024) onEvent({ event: "Progress", data: { chunkLength: 1024 } });
    });
    await controller.install();
    const progress = toastCalls("loading").slice(2);
    // The count below 1 MB changes with every kilobyte, "x.y MB" then every 100 KB:
    // about twelve hundred redraws for twenty thousand chunks.
    expect(progress.length).toBeGreaterThan(1000);
    expect(progress.length).toBeLessThan(1500);
    expect(
      new Set(progress.map(([title, options]) => `${title} ${(options as { description: string }).description}`)).size,
    ).toBe(progress.length);
    expect(progress.at(-1)).toEqual([
      "Descargando actualización (100%)",
      { id: UPDATER_TOAST_ID, description: "20 MB de 20 MB" },
    ]);
    expect(statuses.filter((s) => s.status === "downloading").at(-1)).toMatchObject({ progressPercent: 100 });
  });

  it("a refused package keeps the update pending; Reintentar installs it again", async () => {
    shell.checkForAppUpdate.mockResolvedValue(update());
    await controller.check({ silent: true, source: "auto" });
    shell.downloadAndInstallAppUpdate.mockRejectedValueOnce(new Error("La firma del paquete no es válida."));
    await controller.install();
    expect(lastStatus()).toEqual({
      status: "failed",
      message: "La firma del paquete no es válida.",
      version: "1.2.0",
      updateKind: "binary",
    });
    expect(toastCalls("error")).toEqual([
      [
        "No se pudo actualizar de forma automática.",
        expect.objectContaining({
          id: UPDATER_TOAST_ID,
          description: "La firma del paquete no es válida.",
          duration: LONG_TOAST_MS,
        }),
      ],
    ]);
    expect(shell.restartApp).not.toHaveBeenCalled();

    shell.downloadAndInstallAppUpdate.mockResolvedValueOnce(undefined);
    await clickToastAction("error", "Reintentar");
    await vi.waitFor(() => expect(shell.restartApp).toHaveBeenCalledTimes(1));
    expect(shell.downloadAndInstallAppUpdate).toHaveBeenCalledTimes(2);
  });

  it("a failed restart after the install says the new build is installed", async () => {
    shell.checkForAppUpdate.mockResolvedValue(update());
    await controller.check({ silent: true, source: "auto" });
    shell.downloadAndInstallAppUpdate.mockResolvedValue(undefined);
    shell.restartApp.mockRejectedValueOnce(new Error("no"));
    await controller.install();
    expect(lastStatus()).toMatchObject({ status: "updated" });
    expect(toastCalls("error")).toEqual([
      [
        "No se pudo reiniciar la app",
        expect.objectContaining({
          id: UPDATER_TOAST_ID,
          description: "La actualización ya está instalada. Cierra y vuelve a abrir Tallyvine para usarla.",
        }),
      ],
    ]);
    await clickToastAction("error", "Reintentar");
    expect(shell.restartApp).toHaveBeenCalledTimes(2);
  });

  describe("of a deployment", () => {
    let registrations: Array<{ unregister: ReturnType<typeof vi.fn> }>;
    let cacheNames: string[];

    beforeEach(async () => {
      registrations = [{ unregister: vi.fn(async () => true) }];
      Object.defineProperty(window.navigator, "serviceWorker", {
        value: { getRegistrations: vi.fn(async () => registrations) },
        configurable: true,
      });
      cacheNames = ["tallyvine-desktop-shell-v2", "other"];
      vi.stubGlobal("caches", {
        keys: vi.fn(async () => [...cacheNames]),
        delete: vi.fn(async (name: string) => {
          cacheNames = cacheNames.filter((n) => n !== name);
          return true;
        }),
      });
      window.history.replaceState(null, "", "/login?next=%2Fpos#top");
      manifests.remote = { body: { ...BUILT, deploymentId: "b".repeat(40), version: "0.2.0" } };
      await controller.check({ silent: true, source: "auto" });
      statuses = [];
    });

    afterEach(() => {
      delete (window.navigator as { serviceWorker?: unknown }).serviceWorker;
      window.history.replaceState(null, "", "/");
    });

    it("clears the workers and caches and moves to the same address on the hosted origin", async () => {
      await controller.install();
      expect(registrations[0].unregister).toHaveBeenCalled();
      expect(cacheNames).toEqual([]);
      expect(documentActions.replaceDocumentLocation).toHaveBeenCalledWith(`${HOSTED}/login?next=%2Fpos#top`);
      expect(toastCalls("loading")).toEqual([
        [
          "Actualizando Tallyvine...",
          { id: UPDATER_TOAST_ID, description: "Limpiando cache local y cargando el deployment mas reciente." },
        ],
      ]);
      expect(statuses).toEqual([
        {
          status: "installing",
          version: "0.2.0",
          updateKind: "deployment",
          message: "Aplicando deployment mas reciente...",
        },
      ]);
    });

    it("a failure keeps the deployment pending and offers to retry", async () => {
      registrations[0].unregister.mockRejectedValueOnce(new Error(""));
      await controller.install();
      expect(documentActions.replaceDocumentLocation).not.toHaveBeenCalled();
      expect(lastStatus()).toEqual({
        status: "failed",
        version: "0.2.0",
        updateKind: "deployment",
        message: "No se pudo aplicar el deployment mas reciente.",
      });
      expect(toastCalls("error")[0]).toEqual([
        "No se pudo actualizar el deployment.",
        expect.objectContaining({
          description: "No se pudo aplicar el deployment mas reciente.",
          duration: LONG_TOAST_MS,
        }),
      ]);
      await clickToastAction("error", "Reintentar");
      await vi.waitFor(() => expect(documentActions.replaceDocumentLocation).toHaveBeenCalledTimes(1));
    });
  });
});
