import type { Metadata, Viewport } from "next";
import type { ReactNode } from "react";
import { AppRuntime } from "@/runtime/app-runtime/AppRuntime";
import { RealtimeAppProvider } from "@/runtime/realtime/RealtimeAppProvider";
import { ThemeProvider } from "@/runtime/theme/ThemeProvider";
import { ThemeScript } from "@/runtime/theme/ThemeScript";
import "./globals.css";

const TITLE = "Tallyvine | Plataforma de comercio inteligente para negocios y proveedores";
const DESCRIPTION =
  "Conecta negocios y proveedores con Tallyvine. Plataforma completa para inventario, ventas POS, pedidos B2B, facturación eficiente y operación comercial inteligente.";
const PUBLIC_SITE = "https://tallyvine.com";
const MAKER = process.env.NEXT_PUBLIC_TALLYVINE_MAKER_NAME || "Orvex Solutions";

export const metadata: Metadata = {
  metadataBase: new URL(PUBLIC_SITE),
  title: TITLE,
  description: DESCRIPTION,
  applicationName: "Tallyvine",
  authors: [{ name: MAKER }],
  creator: MAKER,
  publisher: MAKER,
  robots: "index, follow",
  manifest: "/site.webmanifest",
  icons: {
    icon: [{ url: "/favicon.ico" }, { url: "/icon.png", type: "image/png" }],
    shortcut: "/favicon.ico",
    apple: "/apple-icon.png",
  },
  openGraph: {
    type: "website",
    locale: "es_DO",
    url: PUBLIC_SITE,
    siteName: "Tallyvine",
    title: TITLE,
    description: DESCRIPTION,
    images: [{ url: "/icon.png", alt: "Tallyvine" }],
  },
  twitter: {
    card: "summary",
    title: TITLE,
    description: DESCRIPTION,
    images: ["/icon.png"],
  },
};

export const viewport: Viewport = {
  width: "device-width",
  initialScale: 1,
};

export default function RootLayout({ children }: { children: ReactNode }) {
  // The theme script changes the class and colour scheme of <html> before React
  // hydrates, hence the suppressed hydration warning on that element only.
  return (
    <html lang="es" className="scroll-smooth" data-scroll-behavior="smooth" suppressHydrationWarning>
      <body className="antialiased font-sans">
        <ThemeScript />
        <ThemeProvider>
          <RealtimeAppProvider>
            <AppRuntime />
            {children}
          </RealtimeAppProvider>
        </ThemeProvider>
      </body>
    </html>
  );
}
