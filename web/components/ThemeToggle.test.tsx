import { act, fireEvent, render, screen } from "@testing-library/react";
import { renderToString } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ThemeProvider } from "@/runtime/theme/ThemeProvider";
import { ThemeToggle } from "./ThemeToggle";

function App() {
  return (
    <ThemeProvider>
      <ThemeToggle />
    </ThemeProvider>
  );
}

beforeEach(() => {
  // The theme provider follows the system preference through a media query.
  vi.stubGlobal(
    "matchMedia",
    (query: string) =>
      ({
        matches: false,
        media: query,
        addEventListener() {},
        removeEventListener() {},
        addListener() {},
        removeListener() {},
      }) as unknown as MediaQueryList,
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
    const button = screen.getByRole("button", { name: "Cambiar apariencia" });
    expect(button.hasAttribute("disabled")).toBe(false);
    fireEvent.keyDown(button, { key: "Enter" });
    const items = await screen.findAllByRole("menuitem");
    expect(items.map((i) => i.textContent)).toEqual(["Claro", "Oscuro", "Sistema"]);
    await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: item })));
    expect(localStorage.getItem("theme")).toBe(stored);
  });

  it("opens from a press of the pointer, and a second opening still works", async () => {
    render(<App />);
    const button = screen.getByRole("button", { name: "Cambiar apariencia" });
    expect(button.getAttribute("aria-haspopup")).toBe("menu");
    fireEvent.pointerDown(button, { button: 0, ctrlKey: false, pointerType: "mouse" });
    await screen.findByRole("menuitem", { name: "Oscuro" });
    await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: "Oscuro" })));
    expect(screen.queryByRole("menuitem")).toBeNull();
    fireEvent.keyDown(screen.getByRole("button", { name: "Cambiar apariencia" }), { key: "Enter" });
    expect(await screen.findAllByRole("menuitem")).toHaveLength(3);
  });
});
