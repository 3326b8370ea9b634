import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("next/link", () => ({
  default: ({
    href,
    children,
    prefetch: _prefetch,
    ...rest
  }: { href: string; children: React.ReactNode; prefetch?: boolean } & Record<string, unknown>) => (
    <a href={href} {...rest}>
      {children}
    </a>
  ),
}));

vi.mock("@/runtime/bridge/open-external-url", () => ({ openExternalUrl: vi.fn(async () => {}) }));

import PlanLimitNoticeModal, { PLAN_LIMIT_NOTICE_EVENT } from "./PlanLimitNoticeModal";

beforeEach(() => {
  vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", "https://app.example.test/");
  return () => vi.unstubAllEnvs();
});

function notice(profile: string, title = "Llegaste al límite de facturas") {
  return {
    profile,
    title,
    description: "Tu plan permite 50 facturas al día.",
    planName: "Básico",
    limitLabel: "50 facturas diarias",
    resetLabel: "El contador se reinicia mañana a las 00:00",
  };
}

function send(detail: unknown) {
  act(() => {
    window.dispatchEvent(new CustomEvent(PLAN_LIMIT_NOTICE_EVENT, { detail }));
  });
}

describe("PlanLimitNoticeModal", () => {
  it.each([
    {
      profile: "supplier",
      upgrade: "/supplier/plans",
      owner: "tu empresa",
    },
    { profile: "business", upgrade: "/plans", owner: "tu negocio" },
    { profile: "", upgrade: "/plans", owner: "tu negocio" },
  ])("for profile '$profile' links the upgrade to $upgrade and speaks of $owner", ({ profile, upgrade, owner }) => {
    render(<PlanLimitNoticeModal />);
    expect(screen.queryByRole("dialog")).toBeNull();
    send(notice(profile));

    const dialog = screen.getByRole("dialog", { name: "Llegaste al límite de facturas" });
    expect(within(dialog).getByText("Límite alcanzado")).toBeTruthy();
    expect(within(dialog).getByText("Básico")).toBeTruthy();
    expect(within(dialog).getByText("50 facturas diarias")).toBeTruthy();
    expect(
      within(dialog).getByText(
        `El contador se reinicia mañana a las 00:00. Si ${owner} necesita seguir usando esta función hoy, actualiza a un plan con mayor capacidad.`,
      ),
    ).toBeTruthy();
    expect(within(dialog).getByRole("link", { name: "Actualizar plan" }).getAttribute("href")).toBe(upgrade);
    // The price list lives on the hosted site only: it opens in the system browser there.
    const prices = within(dialog).getByRole("link", { name: "Ver planes" });
    expect(prices.getAttribute("href")).toBe("https://app.example.test/pricing");
    expect(prices.getAttribute("target")).toBe("_blank");
  });

  it("closes from the backdrop, the close button and when a link is followed", () => {
    render(<PlanLimitNoticeModal />);
    const closers = [
      () => fireEvent.click(screen.getAllByRole("button", { name: "Cerrar aviso de límite" })[0]),
      () => fireEvent.click(screen.getAllByRole("button", { name: "Cerrar aviso de límite" })[1]),
      () => fireEvent.click(screen.getByRole("link", { name: "Ver planes" })),
    ];
    for (const close of closers) {
      send(notice("business"));
      expect(screen.getByRole("dialog")).toBeTruthy();
      close();
      expect(screen.queryByRole("dialog")).toBeNull();
    }
  });

  it("takes the focus when it opens, closes on Escape and gives the focus back", () => {
    render(
      <>
        <button type="button">Facturar</button>
        <PlanLimitNoticeModal />
      </>,
    );
    const trigger = screen.getByRole("button", { name: "Facturar" });
    trigger.focus();
    send(notice("business"));
    expect(document.activeElement).toBe(screen.getByRole("dialog"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it("replaces the shown notice with the next one", () => {
    render(<PlanLimitNoticeModal />);
    send(notice("business", "Primero"));
    send(notice("supplier", "Segundo"));
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(screen.getByRole("dialog", { name: "Segundo" })).toBeTruthy();
  });
});
