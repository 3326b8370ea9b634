import { describe, expect, it } from "vitest";
import { ThemeProvider } from "@/runtime/theme/ThemeProvider";
import { ThemeScript } from "@/runtime/theme/ThemeScript";
import RootLayout, { metadata, viewport } from "./layout";

describe("root layout", () => {
  it.each([
    ["title", metadata.title, "Tallyvine | Plataforma de comercio inteligente para negocios y proveedores"],
    [
      "description",
      metadata.description,
      "Conecta negocios y proveedores con Tallyvine. Plataforma completa para inventario, ventas POS, pedidos B2B, facturación eficiente y operación comercial inteligente.",
    ],
    ["robots", metadata.robots, "index, follow"],
    ["social-card locale", (metadata.openGraph as { locale?: string }).locale, "es_DO"],
    ["manifest", metadata.manifest, "/site.webmanifest"],
    ["viewport width", viewport.width, "device-width"],
    ["viewport scale", viewport.initialScale, 1],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toEqual(expected);
  });

  it("names the shortcut icon, the icons and the touch icon", () => {
    expect(metadata.icons).toEqual({
      icon: [{ url: "/favicon.ico" }, { url: "/icon.png", type: "image/png" }],
      shortcut: "/favicon.ico",
      apple: "/apple-icon.png",
    });
  });

  it("renders a Spanish document with smooth scrolling and the body classes", () => {
    const html = RootLayout({ children: null });
    expect(html.type).toBe("html");
    expect(html.props).toMatchObject({ lang: "es", className: "scroll-smooth" });
    const body = html.props.children;
    expect(body.type).toBe("body");
    expect(body.props.className).toBe("antialiased font-sans");
    const [script, theme] = body.props.children;
    expect(script.type).toBe(ThemeScript);
    expect(theme.type).toBe(ThemeProvider);
  });
});
