import { LEGAL_DOCUMENTS } from "@/views/public/legal/documents";
import { LegalPage, legalMetadata } from "@/views/public/legal/LegalPage";

const document = LEGAL_DOCUMENTS["/tallyvine-business/terms"];

export const metadata = legalMetadata(document);

export default function Page() {
  return <LegalPage document={document} />;
}
