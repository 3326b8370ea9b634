// The small subset of Markdown that a published legal text may use: "#", "##" and
// "###" headings, "- " lists and paragraphs, one block per run of blank lines.
// Everything else is text. The result is built from React text nodes only, so a
// published text can never add markup, scripts or attributes to the page.
import type { ReactElement } from "react";

export type MarkdownBlock =
  | { kind: "h2"; text: string }
  | { kind: "h3"; text: string }
  | { kind: "p"; text: string }
  | { kind: "ul"; items: string[] };

/** Splits a published text into blocks; empty blocks are dropped. */
export function parseMinimalMarkdown(source: string): MarkdownBlock[] {
  const blocks: MarkdownBlock[] = [];
  // A line holding only spaces still separates blocks, as it does for the writer.
  for (const raw of source.replace(/\r\n?/g, "\n").split(/\n(?:[ \t]*\n)+/)) {
    const block = raw.trim();
    if (block === "") continue;
    if (block.startsWith("### ")) {
      blocks.push({ kind: "h3", text: block.slice(4).trimStart() });
    } else if (block.startsWith("## ")) {
      blocks.push({ kind: "h2", text: block.slice(3).trimStart() });
    } else if (block.startsWith("# ")) {
      blocks.push({ kind: "h2", text: block.slice(2).trimStart() });
    } else if (block.startsWith("- ")) {
      const items = block
        .split("\n")
        .map((line) => line.trim().replace(/^- \s*/, ""))
        .filter((item) => item !== "");
      blocks.push({ kind: "ul", items });
    } else {
      blocks.push({ kind: "p", text: block });
    }
  }
  return blocks;
}

/** Renders a published text; every string ends up as a text node. */
export function MinimalMarkdown({ source }: { source: string }): ReactElement {
  return (
    <div className="legal-markdown">
      {parseMinimalMarkdown(source).map((block, index) => {
        switch (block.kind) {
          case "h2":
            return <h2 key={index}>{block.text}</h2>;
          case "h3":
            return <h3 key={index}>{block.text}</h3>;
          case "ul":
            return (
              <ul key={index}>
                {block.items.map((item, i) => (
                  <li key={i}>{item}</li>
                ))}
              </ul>
            );
          default:
            return <p key={index}>{block.text}</p>;
        }
      })}
    </div>
  );
}
