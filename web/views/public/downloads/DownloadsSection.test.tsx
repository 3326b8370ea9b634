import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { openExternalUrl } from "@/runtime/bridge/open-external-url";
import { DownloadsSection } from "./DownloadsSection";
import type { AppType, DownloadVersion } from "./rows";

vi.mock("@/runtime/bridge/open-external-url", () => ({ openExternalUrl: vi.fn(async () => {}) }));

const base = { file_path: null, is_active: true, is_latest: true, release_notes: null, version: "1.0.0" };
const VERSIONS = {
  business: [
    {
      ...base,
      id: "m",
      app_type: "business",
      platform: "macos",
      label: "macOS (.dmg)",
      download_url: "https://files.example/t.dmg",
    },
    { ...base, id: "w", app_type: "business", platform: "web", label: "Web Dashboard", download_url: "/dashboard" },
  ],
  client: [],
  delivery: [],
  scanner: [],
  orders: [],
} as unknown as Record<AppType, DownloadVersion[]>;

describe("DownloadsSection", () => {
  it("starts on the business tab, with the tabs in order", () => {
    render(<DownloadsSection versions={VERSIONS} />);
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((t) => t.textContent)).toEqual([
      "Repartidores",
      "Compradores",
      "Negocios",
      "Shelfvine",
      "Tillvine",
    ]);
    expect(tabs.map((t) => t.getAttribute("aria-selected"))).toEqual(["false", "false", "true", "false", "false"]);
    expect(screen.getByRole("tablist", { name: "Categorías de descarga" })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "App para Negocios y Proveedores" })).toBeTruthy();
    expect(screen.getByText("2 de 3 plataformas disponibles")).toBeTruthy();
  });

  it("opens an outside address through the system opener and keeps a local path in the window", async () => {
    render(<DownloadsSection versions={VERSIONS} />);
    const mac = screen.getByRole("link", { name: "Descargar macOS (.dmg) v1.0.0" });
    expect(mac.getAttribute("rel")).toBe("noopener noreferrer");
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    fireEvent(mac, click);
    expect(click.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(openExternalUrl).toHaveBeenCalledWith("https://files.example/t.dmg"));

    const web = screen.getByRole("link", { name: "Descargar Web Dashboard v1.0.0" });
    expect(web.getAttribute("href")).toBe("/dashboard");
    expect(web.getAttribute("target")).toBeNull();
    expect(screen.getByText("Próximamente")).toBeTruthy();
  });

  it("switches panels and shows rows to come as not links", () => {
    render(<DownloadsSection versions={VERSIONS} />);
    fireEvent.click(screen.getByRole("tab", { name: "Tillvine" }));
    expect(screen.getByRole("tab", { name: "Tillvine" }).getAttribute("aria-selected")).toBe("true");
    expect(screen.getByText("0 de 2 plataformas disponibles")).toBeTruthy();
    expect(screen.queryAllByRole("link")).toHaveLength(0);
    expect(screen.getAllByText("Próximamente")).toHaveLength(2);
  });
});
