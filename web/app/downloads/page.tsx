import type { Metadata } from "next";
import { LandingFooter } from "@/components/public/LandingFooter";
import { DownloadsSection } from "@/views/public/downloads/DownloadsSection";
import { DOWNLOAD_VERSIONS } from "@/views/public/downloads/versions";

export const metadata: Metadata = { title: "Descargas | Tallyvine" };

export default function Page() {
  return (
    <main className="tallyvine-public-scroll-page min-h-screen bg-background text-foreground">
      <DownloadsSection versions={DOWNLOAD_VERSIONS} />
      <LandingFooter />
    </main>
  );
}
