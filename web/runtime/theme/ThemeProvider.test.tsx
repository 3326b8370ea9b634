import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ThemeProvider, useTheme } from "./ThemeProvider";
import { THEME_SCRIPT } from "./ThemeScript";

let systemDark = false;
let mediaListeners: Array<() => void> = [];

beforeEach(() => {
  systemDark = false;
  mediaListeners = [];
  vi.stubGlobal("matchMedia", (query: string) => ({
    get matches() {
      return systemDark;
    },
    media: query,
    addEventListener: (_type: string, listener: () => void) => mediaListeners.push(listener),
    removeEventListener: (_type: string, listener: () => void) =>
      (mediaListeners = mediaListeners.filter((l) => l !== listener)),
  }));
});

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  document.documentElement.className = "";
  document.documentElement.style.colorScheme = "";
});

function Probe() {
  const { theme, resolvedTheme, setTheme } = useTheme();
  return (
    <button type="button" onClick={() => setTheme("dark")}>
      {theme}/{resolvedTheme}
    </button>
  );
}

const root = document.documentElement;

// [stored value, system is dark, class in effect]
const CASES: Array<[string | null, boolean, string]> = [
  [null, false, "light"],
  [null, true, "dark"],
  ["system", true, "dark"],
  ["light", true, "light"],
  ["dark", false, "dark"],
  ["purple", true, "dark"],
];

describe("the theme script", () => {
  it.each(CASES)("stored %s, system dark %s: %s", (stored, dark, expected) => {
    if (stored !== null) localStorage.setItem("theme", stored);
    systemDark = dark;
    root.classList.add(expected === "dark" ? "light" : "dark");
    new Function(THEME_SCRIPT)();
    expect(root.className).toBe(expected);
    expect(root.style.colorScheme).toBe(expected);
  });
});

describe("ThemeProvider", () => {
  it.each(CASES)("stored %s, system dark %s: %s", (stored, dark, expected) => {
    if (stored !== null) localStorage.setItem("theme", stored);
    systemDark = dark;
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    expect(root.className).toBe(expected);
    expect(screen.getByRole("button").textContent).toBe(
      `${stored === "light" || stored === "dark" ? stored : "system"}/${expected}`,
    );
  });

  it("stores and applies a choice, follows the system and another window's choice", () => {
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    act(() => screen.getByRole("button").click());
    expect(localStorage.getItem("theme")).toBe("dark");
    expect(root.className).toBe("dark");

    act(() => window.dispatchEvent(new StorageEvent("storage", { key: "theme", newValue: "system" })));
    expect(screen.getByRole("button").textContent).toBe("system/light");
    systemDark = true;
    act(() => mediaListeners.forEach((l) => l()));
    expect(root.className).toBe("dark");

    act(() => window.dispatchEvent(new StorageEvent("storage", { key: "theme", newValue: null })));
    expect(localStorage.getItem("theme")).toBe("system");
  });

  it("gives no theme outside a provider", () => {
    render(<Probe />);
    expect(screen.getByRole("button").textContent).toBe("/");
  });
});
