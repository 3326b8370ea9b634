import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

const css = readFileSync(path.resolve(__dirname, "../../app/globals.css"), "utf8");

function block(selector: string): Map<string, string> {
  const start = css.search(new RegExp(`^${selector.replace(".", "\\.")} \\{`, "m"));
  expect(start, `no ${selector} block`).toBeGreaterThanOrEqual(0);
  const body = css.slice(css.indexOf("{", start) + 1, css.indexOf("}", start));
  return new Map([...body.matchAll(/(--[a-z-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}

// [token, light, dark]
const TOKENS: Array<[string, string, string]> = [
  ["--background", "#fafafa", "#0a0a0b"],
  ["--foreground", "#0f172a", "#f4f4f6"],
  ["--card", "#fff", "#111113"],
  ["--card-foreground", "#0f172a", "#f4f4f6"],
  ["--popover", "#fff", "#1a1a1f"],
  ["--popover-foreground", "#0f172a", "#f4f4f6"],
  ["--primary", "#46e5b3", "#46e5b3"],
  ["--primary-foreground", "#052e16", "#fff"],
  ["--secondary", "#f1f5f9", "#16161a"],
  ["--secondary-foreground", "#1e293b", "#f4f4f6"],
  ["--muted", "#f1f5f9", "#16161a"],
  ["--muted-foreground", "#64748b", "#9898a8"],
  ["--accent", "#f1f5f9", "#1a1a1f"],
  ["--accent-foreground", "#1e293b", "#f4f4f6"],
  ["--destructive", "#ef4444", "#ef4444"],
  ["--destructive-foreground", "#fff", "#fff"],
  ["--border", "#e2e8f0", "#2a2a35"],
  ["--input", "#e2e8f0", "#222228"],
  ["--ring", "#46e5b3", "#46e5b3"],
  ["--success", "#059669", "#10b981"],
  ["--success-foreground", "#fff", "#052e16"],
  ["--warning", "#d97706", "#f59e0b"],
  ["--warning-foreground", "#fff", "#1c1104"],
  ["--info", "#0ea5e9", "#3b82f6"],
  ["--info-foreground", "#fff", "#0c1a3a"],
  ["--sidebar", "#fff", "#0d0d10"],
  ["--sidebar-foreground", "#1e293b", "#f4f4f6"],
  ["--sidebar-border", "#e2e8f0", "#2a2a35"],
  ["--sidebar-accent", "#f1f5f9", "#16161a"],
  ["--sidebar-accent-foreground", "#46e5b3", "#818cf8"],
  ["--radius", "0.75rem", "0.75rem"],
];

describe("theme tokens", () => {
  const light = block(":root");
  const dark = block(".dark");

  it.each(TOKENS)("%s is %s in the light theme and %s in the dark theme", (token, lightValue, darkValue) => {
    expect(light.get(token)).toBe(lightValue);
    expect(dark.get(token)).toBe(darkValue);
  });

  it("defines no colour token beyond the table", () => {
    const known = new Set(TOKENS.map(([token]) => token));
    expect([...light.keys()].filter((token) => !known.has(token))).toEqual([]);
    expect([...dark.keys()].filter((token) => !known.has(token))).toEqual([]);
  });

  it("puts Inter first in the sans-serif stack and system fonts in the monospace stack", () => {
    expect(css).toMatch(/--font-sans:\s+"Inter", ui-sans-serif, system-ui,/);
    expect(css).toMatch(/--font-mono:\s+ui-monospace,/);
  });
});

describe("desktop style hooks", () => {
  it.each([
    ".tallyvine-desktop-titlebar-underlay",
    ".tallyvine-app-shell",
    ".tallyvine-desktop-sidebar",
    ".tallyvine-desktop-main",
    ".tallyvine-pos-shell",
    ".tallyvine-desktop-sidebar-collapsed",
    '[data-desktop-sidebar-hidden="true"]',
    '[data-desktop-sidebar-collapsed="true"]',
    ".tallyvine-public-scroll-page",
    ".tallyvine-onboarding-page",
    ".tallyvine-plans-page",
    ".tallyvine-desktop-entry",
    ".auth-desktop-shell",
  ])("styles %s only under the desktop markers", (hook) => {
    const rules = css.split("}").filter((rule) => rule.includes(hook));
    expect(rules.length).toBeGreaterThan(0);
    for (const rule of rules) {
      const selector = rule.slice(0, rule.lastIndexOf("{"));
      if (selector.includes("--tallyvine-desktop-titlebar-height")) continue;
      expect(selector, rule).toMatch(/tallyvine-desktop-runtime|data-desktop-runtime="true"/);
    }
  });

  it("sets the title-bar height on the markers and on the underlay", () => {
    expect(css).toMatch(
      /\.tallyvine-desktop-runtime,\s*\[data-desktop-runtime="true"\],\s*\.tallyvine-desktop-titlebar-underlay \{\s*--tallyvine-desktop-titlebar-height: 56px;/,
    );
  });
});
