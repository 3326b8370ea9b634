import { render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { MinimalMarkdown, parseMinimalMarkdown, type MarkdownBlock } from "./markdown";

describe("parseMinimalMarkdown", () => {
  const cases: { name: string; source: string; blocks: MarkdownBlock[] }[] = [
    {
      name: "level-1 heading, blank line, two list lines",
      source: "# Términos\n\n- uno\n- dos",
      blocks: [
        { kind: "h2", text: "Términos" },
        { kind: "ul", items: ["uno", "dos"] },
      ],
    },
    {
      name: "level-2 and level-3 headings keep only their text",
      source: "##   Pagos\n\n### Reembolsos",
      blocks: [
        { kind: "h2", text: "Pagos" },
        { kind: "h3", text: "Reembolsos" },
      ],
    },
    { name: "### alone is a paragraph", source: "###", blocks: [{ kind: "p", text: "###" }] },
    { name: "a marker without its space is text", source: "#Título", blocks: [{ kind: "p", text: "#Título" }] },
    {
      name: "paragraphs split at two or more line breaks, lines of one block stay together",
      source: "Primera línea\nsigue aquí\n\n\n\nOtro párrafo",
      blocks: [
        { kind: "p", text: "Primera línea\nsigue aquí" },
        { kind: "p", text: "Otro párrafo" },
      ],
    },
    {
      name: "Windows line breaks and blank lines holding spaces separate blocks too",
      source: "Uno\r\n\r\nDos\n   \nTres",
      blocks: [
        { kind: "p", text: "Uno" },
        { kind: "p", text: "Dos" },
        { kind: "p", text: "Tres" },
      ],
    },
    {
      name: "list items lose their marker and the space after it",
      source: "-   a\n- b\nc",
      blocks: [{ kind: "ul", items: ["a", "b", "c"] }],
    },
    { name: "blank text gives nothing", source: " \n\n \n", blocks: [] },
    {
      name: "markup is kept as text",
      source: '<script>alert(1)</script>\n\n<img src=x onerror="alert(2)">',
      blocks: [
        { kind: "p", text: "<script>alert(1)</script>" },
        { kind: "p", text: '<img src=x onerror="alert(2)">' },
      ],
    },
  ];

  it.each(cases)("$name", ({ source, blocks }) => {
    expect(parseMinimalMarkdown(source)).toEqual(blocks);
  });
});

describe("MinimalMarkdown", () => {
  it("renders headings, lists and paragraphs as elements of text", () => {
    const { container } = render(<MinimalMarkdown source={"# A\n\n### B\n\n- x\n- y\n\nTexto"} />);
    const shape = Array.from(container.firstElementChild!.children).map((el) => [el.tagName, el.textContent]);
    expect(shape).toEqual([
      ["H2", "A"],
      ["H3", "B"],
      ["UL", "xy"],
      ["P", "Texto"],
    ]);
  });

  it("shows scripts and event attributes as text, and runs nothing", () => {
    const ran = vi.fn();
    (window as unknown as { __ran: () => void }).__ran = ran;
    const source = '## <b>Hola</b>\n\n<script>window.__ran()</script>\n\n- <img src=x onerror="window.__ran()">';
    const { container } = render(<MinimalMarkdown source={source} />);
    expect(container.querySelector("script, img, b")).toBeNull();
    expect(container.querySelector("h2")!.textContent).toBe("<b>Hola</b>");
    expect(container.querySelector("p")!.textContent).toBe("<script>window.__ran()</script>");
    expect(container.querySelector("li")!.textContent).toBe('<img src=x onerror="window.__ran()">');
    expect(ran).not.toHaveBeenCalled();
  });
});
