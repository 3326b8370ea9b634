// The card, the bridge and the controller together: a click in the card reaches
// the controller through the page events, and its status comes back to the card.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import DesktopBridge from "@/runtime/bridge/DesktopBridge";
import { DesktopUpdaterSettingsCard } from "./DesktopUpdaterSettingsCard";

const shell = vi.hoisted(() => ({
  checkForAppUpdate: vi.fn(),
  downloadAndInstallAppUpdate: vi.fn(),
  restartApp: vi.fn(),
}));
vi.mock("@/lib/shell", async (importOriginal) => ({ ...(await importOriginal<object>()), ...shell }));

const MANIFEST = { deploymentId: "a".repeat(40), version: "0.1.0" };

beforeEach(() => {
  vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", "https://app.example.test");
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => new Response(JSON.stringify(MANIFEST), { status: 200 })),
  );
  shell.checkForAppUpdate
    .mockReset()
    .mockResolvedValue({ id: 1, version: "1.0.1", currentVersion: "1.0.0", date: "", body: "", rawJson: {} });
  shell.downloadAndInstallAppUpdate.mockReset().mockResolvedValue(undefined);
  shell.restartApp.mockReset().mockReturnValue(new Promise(() => undefined));
  vi.spyOn(toast, "loading");
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

const statusLine = () => screen.getByRole("status").textContent;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

it("checks from the card and from Control+Shift+U, installs from the card and restarts", async () => {
  render(
    <>
      <DesktopBridge />
      <DesktopUpdaterSettingsCard />
    </>,
  );
  expect(statusLine()).toBe("Listo para buscar actualizaciones.");

  fireEvent.click(button("Buscar"));
  await vi.waitFor(() => expect(statusLine()).toBe("Nueva versión v1.0.1 disponible."));
  expect(button("Instalar").disabled).toBe(false);

  act(() => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "U", shiftKey: true, ctrlKey: true, cancelable: true }));
  });
  await vi.waitFor(() => expect(shell.checkForAppUpdate).toHaveBeenCalledTimes(2));

  fireEvent.click(button("Instalar"));
  await vi.waitFor(() => expect(shell.restartApp).toHaveBeenCalledTimes(1));
  expect(statusLine()).toBe("App actualizada.");
  expect(shell.downloadAndInstallAppUpdate).toHaveBeenCalledWith(1, expect.any(Function));
});
