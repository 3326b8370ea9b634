import type { Metadata } from "next";
import { DOCUMENTATION_BLOCKS } from "@/views/public/documentation/data";
import { UsageDocumentationClient } from "@/views/public/documentation/UsageDocumentationClient";

export const metadata: Metadata = {
  title: "Documentación de Uso de Tallyvine | Tallyvine",
  description: "Guía de uso por módulo para proveedores, empresas y negocios en Tallyvine.",
};

export default function Page() {
  return <UsageDocumentationClient blocks={DOCUMENTATION_BLOCKS} />;
}
