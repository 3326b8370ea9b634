import type { Metadata } from "next";
import { CookiesPage } from "@/views/public/cookies/CookiesPage";

export const metadata: Metadata = { title: "Política de Cookies | Tallyvine" };

export default function Page() {
  return <CookiesPage />;
}
