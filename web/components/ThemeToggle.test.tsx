import { act, fireEvent, render, screen } from "@testing-library/react";
import { renderToString } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ThemeProvider } from "@/runtime/theme/ThemeProvider";
import { ThemeToggle } from "./ThemeToggle";

function App() {
  return (
    <ThemeProvider attribute="class" defaultTheme="system" enableSystem>
      <ThemeToggle />
    </ThemeProvider>
  );
}

beforeEach(() => {
  // The theme library follows the system preference through a media query.
  vi.stubGlobal(
    "matchMedia",
    (query: string) =>
      ({ matches: false, media: query, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} }) as unknown as MediaQueryList,
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  document.documentElement.className = "";
});

describe("ThemeToggle", () => {
  it("is a disabled button in the exported HTML", () => {
    const html = renderToString(<App />);
    expect(html).toMatch(/<button[^>]*disabled/);
  });

  it.each([
    { item: "Oscuro", stored: "dark" },
    { item: "Claro", stored: "light" },
    { item: "Sistema", stored: "system" },
  ])("choosing $item stores $stored", async ({ item, stored }) => {
    render(<App />);
    const button = screen.getByRole("button", { name: "Toggle theme" });
    expect(button.hasAttribute("disabled")).toBe(false);
    fireEvent.keyDown(button, { key: "Enter" });
    const items = await screen.findAllByRole("menuitem");
    expect(items.map((i) => i.textContent)).toEqual(["Claro", "Oscuro", "Sistema"]);
    await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: item })));
    expect(localStorage.getItem("theme")).toBe(stored);
  });
});
