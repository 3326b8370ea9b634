import Link from "next/link";
import type { ReactNode } from "react";
import { ExternalLink } from "@/components/public/ExternalLink";
import type { LegalBlock, LegalSectionContent } from "./types";

const INLINE = /\*\*(.+?)\*\*|\[([^\]]+)\]\(([^)\s]+)\)/g;

function LegalLink({ href, children }: { href: string; children: ReactNode }) {
  if (/^(https?:|mailto:)/i.test(href)) return <ExternalLink href={href}>{children}</ExternalLink>;
  if (href.startsWith("#")) return <a href={href}>{children}</a>;
  return <Link href={href}>{children}</Link>;
}

/** Built-in inline text: **emphasis** and [label](target); the rest stays text. */
export function renderInline(text: string): ReactNode[] {
  const out: ReactNode[] = [];
  let last = 0;
  for (const match of text.matchAll(INLINE)) {
    const index = match.index ?? 0;
    if (index > last) out.push(text.slice(last, index));
    if (match[1] !== undefined) out.push(<strong key={index}>{match[1]}</strong>);
    else
      out.push(
        <LegalLink key={index} href={match[3]}>
          {match[2]}
        </LegalLink>,
      );
    last = index + match[0].length;
  }
  if (last < text.length) out.push(text.slice(last));
  return out;
}

function Block({ block }: { block: LegalBlock }) {
  if (typeof block === "string") return <p>{renderInline(block)}</p>;
  if ("h3" in block) return <h3>{renderInline(block.h3)}</h3>;
  if ("ul" in block)
    return (
      <ul>
        {block.ul.map((item, i) => (
          <li key={i}>{renderInline(item)}</li>
        ))}
      </ul>
    );
  return (
    <ol>
      {block.ol.map((item, i) => (
        <li key={i}>{renderInline(item)}</li>
      ))}
    </ol>
  );
}

/** The built-in document: one section element per navigation entry, in order. */
export function LegalDocumentBody({ sections }: { sections: readonly LegalSectionContent[] }) {
  return (
    <>
      {sections.map((section) => (
        <section key={section.id} id={section.id}>
          <h2>{section.heading ?? section.title}</h2>
          {section.blocks.map((block, i) => (
            <Block key={i} block={block} />
          ))}
        </section>
      ))}
    </>
  );
}
