import { render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import AppEntry from "./AppEntry";

const documentActions = vi.hoisted(() => ({
  reloadDocument: vi.fn(),
  assignDocumentLocation: vi.fn(),
  replaceDocumentLocation: vi.fn(),
}));
vi.mock("@/runtime/app-runtime/document-actions", () => documentActions);

let answer: () => Promise<unknown>;
const getSession = vi.fn(() => answer());
const RECORD = JSON.stringify({ access_token: "t", refresh_token: "r", expires_at: 1 });
let stored: string | null = RECORD;
vi.mock("@/lib/supabase/client", () => ({
  createClient: () => ({ auth: { getSession } }),
  readStoredSession: async () => (stored === null ? null : JSON.parse(stored)),
}));

beforeEach(() => {
  documentActions.replaceDocumentLocation.mockClear();
  getSession.mockClear();
  stored = RECORD;
});

describe("session check", () => {
  it("shows the busy card", () => {
    answer = () => new Promise(() => {});
    render(<AppEntry />);
    expect(screen.getByRole("heading", { name: "Verificando sesión" })).toBeTruthy();
    expect(screen.getByText("Confirmando tu acceso antes de abrir el selector de perfiles.")).toBeTruthy();
    expect(screen.getByRole("heading").closest("section")?.getAttribute("aria-busy")).toBe("true");
  });

  it.each([
    {
      name: "a stored session",
      result: async () => ({ data: { session: { access_token: "t" } }, error: null }),
      route: "/select-profile",
    },
    {
      name: "a session the service refused",
      result: async () => ({ data: { session: null }, error: null }),
      route: "/login",
    },
    { name: "a failing lookup", result: async () => Promise.reject(new Error("storage")), route: "/login" },
  ])("with $name goes to exactly $route", async ({ result, route }) => {
    answer = result;
    render(<AppEntry />);
    await vi.waitFor(() => expect(documentActions.replaceDocumentLocation).toHaveBeenCalled());
    expect(documentActions.replaceDocumentLocation.mock.calls).toEqual([[route]]);
  });

  it("goes to the sign-in page without a stored session record, asking the client nothing", async () => {
    stored = null;
    answer = async () => ({ data: { session: { access_token: "t" } }, error: null });
    render(<AppEntry />);
    await vi.waitFor(() => expect(documentActions.replaceDocumentLocation).toHaveBeenCalled());
    expect(documentActions.replaceDocumentLocation.mock.calls).toEqual([["/login"]]);
    expect(getSession).not.toHaveBeenCalled();
  });

  it("ignores an answer that arrives after the page left", async () => {
    let settle: (value: unknown) => void = () => {};
    answer = () => new Promise((resolve) => (settle = resolve));
    const view = render(<AppEntry />);
    await vi.waitFor(() => expect(getSession).toHaveBeenCalled());
    view.unmount();
    settle({ data: { session: { access_token: "t" } }, error: null });
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(documentActions.replaceDocumentLocation).not.toHaveBeenCalled();
  });
});
