import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createClient } from "@/lib/supabase/client";
import { LegalLayout } from "./LegalLayout";
import { activeSectionAt } from "./active-section";

vi.mock("@/lib/supabase/client", () => ({ createClient: vi.fn() }));

type Row = Record<string, unknown>;

/**
 * A stand-in for the database client holding one table: it applies the filters the
 * page asks for, so a row that is deleted or unpublished only stays out if the page
 * asked for the right filters.
 */
function installTable(rows: Row[], failure?: "error" | "throw") {
  const queries: { table: string; columns?: string; filters: string[]; answer?: Promise<unknown> }[] = [];
  vi.mocked(createClient).mockImplementation(() => {
    if (failure === "throw") throw new Error("Failed to fetch");
    return {
      from(table: string) {
        const query: (typeof queries)[number] = { table, filters: [] };
        queries.push(query);
        const tests: ((row: Row) => boolean)[] = [];
        let max = Infinity;
        const builder = {
          select(columns: string) {
            query.columns = columns;
            return builder;
          },
          eq(column: string, value: unknown) {
            query.filters.push(`${column}=${String(value)}`);
            tests.push((row) => row[column] === value);
            return builder;
          },
          is(column: string, value: unknown) {
            query.filters.push(`${column} is ${String(value)}`);
            tests.push((row) => row[column] === value);
            return builder;
          },
          limit(n: number) {
            max = n;
            return builder;
          },
          maybeSingle() {
            const found = rows.filter((row) => tests.every((t) => t(row))).slice(0, max);
            query.answer =
              failure === "error"
                ? Promise.resolve({ data: null, error: { message: "permission denied" } })
                : Promise.resolve({ data: found[0] ?? null, error: null });
            return query.answer;
          },
        };
        return builder;
      },
    } as never;
  });
  return queries;
}

const SECTIONS = [
  { id: "uno", title: "1. Uno" },
  { id: "dos", title: "2. Dos" },
  { id: "tres", title: "3. Tres" },
  { id: "cuatro", title: "4. Cuatro" },
];

function BuiltIn() {
  return (
    <>
      {SECTIONS.map((s) => (
        <section key={s.id} id={s.id}>
          <h2>{s.title}</h2>
          <p>Texto incluido de {s.title}</p>
        </section>
      ))}
    </>
  );
}

function renderPage(cmsSlug?: string) {
  return render(
    <LegalLayout title="Términos de prueba" lastUpdated="7 de mayo de 2026" sections={SECTIONS} cmsSlug={cmsSlug}>
      <BuiltIn />
    </LegalLayout>,
  );
}

async function settle(queries: { answer?: Promise<unknown> }[]) {
  await act(async () => {
    await Promise.all(queries.map((q) => q.answer));
  });
}

const mainHeading = () => screen.getByRole("heading", { level: 1 }).textContent;
const badge = () => screen.getByText(/^Ultima actualizacion:/).textContent;

beforeEach(() => {
  Element.prototype.scrollIntoView = vi.fn();
});

afterEach(() => {
  vi.mocked(createClient).mockReset();
});

describe("published override", () => {
  const published = {
    slug: "demo-terms",
    is_published: true,
    deleted_at: null,
    title: "Términos publicados",
    content_markdown: "# Nuevo texto\n\n- primero\n- segundo",
    updated_at: "2026-06-02T15:00:00Z",
  };

  it("replaces title, date and document with the published row, keeping the navigation", async () => {
    const queries = installTable([published]);
    renderPage("demo-terms");
    expect(await screen.findByText("Términos publicados")).toBeTruthy();
    expect(queries).toEqual([
      expect.objectContaining({
        table: "tallyvine_legal_pages",
        columns: "title, content_markdown, updated_at",
        filters: ["slug=demo-terms", "is_published=true", "deleted_at is null"],
      }),
    ]);
    expect(badge()).toBe("Ultima actualizacion: 02 de junio de 2026");
    const doc = document.querySelector(".legal-document")!;
    expect(doc.querySelector("h2")!.textContent).toBe("Nuevo texto");
    expect(Array.from(doc.querySelectorAll("li"), (li) => li.textContent)).toEqual(["primero", "segundo"]);
    expect(screen.queryByText(/Texto incluido/)).toBeNull();
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(SECTIONS.map((s) => s.title));
  });

  it("uses the page's title when the row has none", async () => {
    installTable([{ ...published, title: null }]);
    renderPage("demo-terms");
    expect(await screen.findByText("primero")).toBeTruthy();
    expect(mainHeading()).toBe("Términos de prueba");
  });

  const kept: { name: string; rows: Row[]; failure?: "error" | "throw" }[] = [
    { name: "no row for the slug", rows: [{ ...published, slug: "other" }] },
    { name: "an unpublished row", rows: [{ ...published, is_published: false }] },
    { name: "a deleted row", rows: [{ ...published, deleted_at: "2026-06-03T00:00:00Z" }] },
    { name: "an empty content_markdown", rows: [{ ...published, content_markdown: "" }] },
    { name: "a content_markdown of blank lines", rows: [{ ...published, content_markdown: " \n\n " }] },
    { name: "an error answer", rows: [published], failure: "error" },
    { name: "a client that cannot be created or reached", rows: [published], failure: "throw" },
  ];

  it.each(kept)("keeps the built-in document, title and date on $name", async ({ rows, failure }) => {
    const queries = installTable(rows, failure);
    renderPage("demo-terms");
    await settle(queries);
    await act(async () => {});
    expect(vi.mocked(createClient)).toHaveBeenCalled();
    expect(mainHeading()).toBe("Términos de prueba");
    expect(badge()).toBe("Ultima actualizacion: 7 de mayo de 2026");
    expect(screen.getByText("Texto incluido de 1. Uno")).toBeTruthy();
  });

  it("reads nothing without a slug", async () => {
    installTable([published]);
    renderPage(undefined);
    await act(async () => {});
    expect(vi.mocked(createClient)).not.toHaveBeenCalled();
  });

  it("drops an answer that arrives after the page was left", async () => {
    let answer!: (value: unknown) => void;
    vi.mocked(createClient).mockReturnValue({
      from: () => {
        const b = {
          select: () => b,
          eq: () => b,
          is: () => b,
          limit: () => b,
          maybeSingle: () => new Promise((resolve) => (answer = resolve)),
        };
        return b;
      },
    } as never);
    const errors = vi.spyOn(console, "error");
    const { unmount } = renderPage("demo-terms");
    unmount();
    await act(async () => answer({ data: published, error: null }));
    expect(errors).not.toHaveBeenCalled();
  });
});

describe("active section", () => {
  it("is the last section at or above the offset plus 180 px", () => {
    const tops: Record<string, number | null> = { uno: 0, dos: 600, tres: 1100, cuatro: 1250 };
    const at = (offset: number, t = tops) => activeSectionAt(SECTIONS, (id) => t[id], offset);
    expect(at(0)).toBe("uno");
    expect(at(419)).toBe("uno");
    expect(at(420)).toBe("dos");
    expect(at(921)).toBe("tres");
    expect(at(5000, { ...tops, cuatro: null })).toBe("tres");
    expect(activeSectionAt([], () => 0, 0)).toBeNull();
  });

  /**
   * Lays the page out: sections at content offsets inside the main element, which is
   * scrolled by `scrollTop` and whose top edge is at `containerTop` in the window.
   */
  const layout = {
    offsets: { uno: 0, dos: 600, tres: 1100, cuatro: 1250 } as Record<string, number>,
    scrollTop: 0,
    containerTop: 0,
  };
  beforeEach(() => {
    layout.scrollTop = 0;
    layout.containerTop = 0;
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      if (this.tagName === "MAIN") return { top: layout.containerTop } as DOMRect;
      const offset = layout.offsets[this.id] ?? 0;
      return { top: layout.containerTop + offset - layout.scrollTop } as DOMRect;
    });
    vi.spyOn(HTMLElement.prototype, "scrollTop", "get").mockImplementation(function (this: HTMLElement) {
      return this.tagName === "MAIN" ? layout.scrollTop : 0;
    });
  });

  const current = () =>
    screen.getAllByRole("button").find((b) => b.getAttribute("aria-current") === "location")?.textContent;
  const mainOf = (container: HTMLElement) =>
    container.querySelector("main.tallyvine-public-scroll-page") as HTMLElement;

  it("starts on the first section and follows the scroll container", () => {
    installTable([]);
    const { container } = renderPage();
    expect(current()).toBe("1. Uno");
    // The offset plus 180 lies just past the top of section 3; section 4 is on screen as well.
    layout.scrollTop = 921;
    fireEvent.scroll(mainOf(container));
    expect(current()).toBe("3. Tres");
    layout.scrollTop = 919;
    fireEvent.scroll(mainOf(container));
    expect(current()).toBe("2. Dos");
  });

  it("follows the window when the page scrolls the document instead", () => {
    installTable([]);
    renderPage();
    layout.containerTop = -1075;
    fireEvent.scroll(window);
    expect(current()).toBe("4. Cuatro");
  });

  it("scrolls a section into view when its entry is clicked, and ignores missing sections", () => {
    installTable([]);
    renderPage();
    const focus = vi.spyOn(HTMLElement.prototype, "focus");
    fireEvent.click(screen.getByRole("button", { name: "2. Dos" }));
    expect(Element.prototype.scrollIntoView).toHaveBeenCalledWith({ behavior: "smooth", block: "start" });
    // The focus follows to the section's heading, without a scroll of its own.
    const heading = document.getElementById("dos")!.querySelector("h2")!;
    expect(document.activeElement).toBe(heading);
    expect(heading.getAttribute("tabindex")).toBe("-1");
    expect(focus).toHaveBeenCalledWith({ preventScroll: true });
    document.getElementById("cuatro")!.remove();
    expect(() => fireEvent.click(screen.getByRole("button", { name: "4. Cuatro" }))).not.toThrow();
    expect(Element.prototype.scrollIntoView).toHaveBeenCalledTimes(1);
  });
});

describe("the header", () => {
  it("leads home to the session check, which the bundle has, not to the hosted landing page", () => {
    installTable([]);
    renderPage();
    expect(screen.getByRole("link", { name: "Tallyvine" }).getAttribute("href")).toBe("/app-entry");
  });
});
