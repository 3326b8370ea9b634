import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DESKTOP_CHECK_UPDATES_EVENT,
  DESKTOP_INSTALL_UPDATE_EVENT,
  DESKTOP_UPDATER_STATUS_EVENT,
} from "@/runtime/bridge/events";
import { DesktopUpdaterIndicator } from "./DesktopUpdaterIndicator";
import { DesktopUpdaterSettingsCard } from "./DesktopUpdaterSettingsCard";
import { broadcastUpdaterStatus, type UpdaterStatusRecord } from "./status";

const opener = vi.hoisted(() => ({ openExternalUrl: vi.fn(async () => undefined) }));
vi.mock("@/runtime/bridge/open-external-url", () => ({
  ...opener,
  OPEN_EXTERNAL_URL_FAILED: "La aplicación de escritorio no pudo abrir la URL externa.",
}));

let requests: string[];
const record = (event: Event) => requests.push(event.type);

beforeEach(() => {
  requests = [];
  opener.openExternalUrl.mockClear();
  window.addEventListener(DESKTOP_CHECK_UPDATES_EVENT, record);
  window.addEventListener(DESKTOP_INSTALL_UPDATE_EVENT, record);
});

afterEach(() => {
  window.removeEventListener(DESKTOP_CHECK_UPDATES_EVENT, record);
  window.removeEventListener(DESKTOP_INSTALL_UPDATE_EVENT, record);
  vi.unstubAllEnvs();
});

function send(status: UpdaterStatusRecord) {
  act(() => broadcastUpdaterStatus(status));
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("settings card", () => {
  it("starts ready, with no manual download in this build", () => {
    render(<DesktopUpdaterSettingsCard />);
    expect(screen.getByRole("heading", { name: "Actualizaciones de escritorio" })).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("Listo para buscar actualizaciones.");
    expect(screen.queryByRole("button", { name: "Descarga manual" })).toBeNull();
  });

  it.each<{ name: string; status: UpdaterStatusRecord; line: string; search: boolean; install: boolean }>([
    {
      name: "idle",
      status: { status: "idle", message: "No hay actualizaciones disponibles." },
      line: "No hay actualizaciones disponibles.",
      search: true,
      install: false,
    },
    {
      name: "idle without message",
      status: { status: "idle" },
      line: "Listo para buscar actualizaciones.",
      search: true,
      install: false,
    },
    {
      name: "checking",
      status: { status: "checking", message: "Buscando actualizaciones..." },
      line: "Buscando actualizaciones...",
      search: false,
      install: false,
    },
    {
      name: "available with version",
      status: { status: "available", version: "1.2.0", updateKind: "binary", message: "x" },
      line: "Nueva versión v1.2.0 disponible.",
      search: true,
      install: true,
    },
    {
      name: "available without version",
      status: { status: "available", updateKind: "deployment" },
      line: "Nueva versión disponible.",
      search: true,
      install: true,
    },
    {
      name: "downloading with percentage",
      status: { status: "downloading", progressPercent: 50, message: "Descargando 50%" },
      line: "Descargando 50%",
      search: false,
      install: false,
    },
    {
      name: "downloading without percentage",
      status: { status: "downloading", message: "Preparando descarga..." },
      line: "Descargando actualización...",
      search: false,
      install: false,
    },
    {
      name: "installing",
      status: { status: "installing", message: "Instalando actualización..." },
      line: "Instalando actualización...",
      search: false,
      install: false,
    },
    {
      name: "updated",
      status: { status: "updated", message: "Actualización instalada. Reiniciando..." },
      line: "App actualizada.",
      search: true,
      install: false,
    },
    {
      name: "failed",
      status: { status: "failed", message: "La firma no es válida." },
      line: "La firma no es válida.",
      search: true,
      install: false,
    },
  ])("$name", ({ status, line, search, install }) => {
    render(<DesktopUpdaterSettingsCard />);
    send(status);
    expect(screen.getByRole("status").textContent).toBe(line);
    expect(button("Buscar").disabled).toBe(!search);
    expect(button("Instalar").disabled).toBe(!install);
  });

  it("ignores a status detail of another form", () => {
    render(<DesktopUpdaterSettingsCard />);
    act(() => {
      window.dispatchEvent(new CustomEvent(DESKTOP_UPDATER_STATUS_EVENT, { detail: { status: "rebooting" } }));
    });
    expect(screen.getByRole("status").textContent).toBe("Listo para buscar actualizaciones.");
  });

  it("asks the controller to check and to install", () => {
    render(<DesktopUpdaterSettingsCard />);
    fireEvent.click(button("Buscar"));
    send({ status: "available", version: "1.2.0", updateKind: "binary" });
    fireEvent.click(button("Instalar"));
    expect(requests).toEqual([DESKTOP_CHECK_UPDATES_EVENT, DESKTOP_INSTALL_UPDATE_EVENT]);
  });

  it("offers the manual download when the build names a downloads page", () => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_UPDATES_URL", "https://tallyvine.com/descargas");
    render(<DesktopUpdaterSettingsCard />);
    fireEvent.click(button("Descarga manual"));
    expect(opener.openExternalUrl).toHaveBeenCalledWith("https://tallyvine.com/descargas");
  });
});

describe("header indicator", () => {
  it("starts as a search button titled by its message", () => {
    render(<DesktopUpdaterIndicator />);
    const pill = button("Buscar actualizaciones");
    expect(pill.title).toBe("Buscar actualizaciones");
    expect(pill.textContent).toBe("Buscar updates");
  });

  it.each<{ name: string; status: UpdaterStatusRecord; label: string; sends: string | null }>([
    { name: "checking", status: { status: "checking" }, label: "Buscando updates...", sends: null },
    {
      name: "deployment available",
      status: { status: "available", updateKind: "deployment", version: "0.2.0" },
      label: "Actualizar app",
      sends: DESKTOP_INSTALL_UPDATE_EVENT,
    },
    {
      name: "build available",
      status: { status: "available", updateKind: "binary", version: "1.2.0" },
      label: "Instalar v1.2.0",
      sends: DESKTOP_INSTALL_UPDATE_EVENT,
    },
    {
      name: "build available without version",
      status: { status: "available", updateKind: "binary" },
      label: "Instalar update",
      sends: DESKTOP_INSTALL_UPDATE_EVENT,
    },
    {
      name: "downloading",
      status: { status: "downloading", progressPercent: 42 },
      label: "Descargando 42%",
      sends: null,
    },
    {
      name: "downloading, unknown total",
      status: { status: "downloading" },
      label: "Descargando update...",
      sends: null,
    },
    { name: "installing", status: { status: "installing" }, label: "Instalando update...", sends: null },
    { name: "updated", status: { status: "updated" }, label: "App actualizada", sends: DESKTOP_CHECK_UPDATES_EVENT },
    { name: "failed", status: { status: "failed" }, label: "Reintentar update", sends: DESKTOP_CHECK_UPDATES_EVENT },
    { name: "idle", status: { status: "idle" }, label: "Buscar updates", sends: DESKTOP_CHECK_UPDATES_EVENT },
  ])("$name", ({ status, label, sends }) => {
    render(<DesktopUpdaterIndicator />);
    send(status);
    // Without a message the label names the button.
    const pill = button(label);
    expect(pill.textContent).toBe(label);
    expect(pill.disabled).toBe(sends === null);
    fireEvent.click(pill);
    expect(requests).toEqual(sends === null ? [] : [sends]);
  });

  it("is titled by the status message when there is one", () => {
    render(<DesktopUpdaterIndicator />);
    send({ status: "failed", message: "La firma no es válida." });
    const pill = button("La firma no es válida.");
    expect(pill.title).toBe("La firma no es válida.");
    expect(pill.textContent).toBe("Reintentar update");
  });
});
