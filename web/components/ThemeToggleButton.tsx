"use client";

// The button of the appearance menu; ThemeToggle draws its face on the server.
import { useState, type ComponentType, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";

import { useHydrated } from "@/runtime/use-hydrated";

type ThemeMenuComponent = ComponentType<{ buttonClass: string; face: ReactNode }>;

const BUTTON_CLASS =
  "inline-flex h-9 w-9 items-center justify-center rounded-lg border border-border bg-background text-foreground " +
  "shadow-sm transition-colors hover:bg-accent focus-visible:outline-2 focus-visible:outline-offset-2 " +
  "disabled:cursor-not-allowed disabled:opacity-60";

// The menu and its library are only needed once the menu is opened; loading them
// starts when the pointer or the focus reaches the button.
let themeMenu: Promise<ThemeMenuComponent> | null = null;
function loadThemeMenu(): Promise<ThemeMenuComponent> {
  themeMenu ??= import("./ThemeMenu").then(
    (module) => module.default,
    (failure: unknown) => {
      themeMenu = null;
      throw failure;
    },
  );
  return themeMenu;
}

/** The keys that open the menu from its button, as the menu library's own button does. */
const OPENING_KEYS = new Set(["Enter", " ", "ArrowDown"]);

/**
 * The appearance menu's button, with the face it is given. It is drawn disabled
 * until the page is hydrated; until the first opening it only loads the menu,
 * which then mounts open in its place.
 */
export function ThemeToggleButton({ children }: { children: ReactNode }) {
  const hydrated = useHydrated();
  const [ThemeMenu, setThemeMenu] = useState<ThemeMenuComponent | null>(null);

  if (!hydrated) {
    return (
      <button type="button" disabled className={BUTTON_CLASS}>
        {children}
      </button>
    );
  }

  if (ThemeMenu) return <ThemeMenu buttonClass={BUTTON_CLASS} face={children} />;

  const open = () => {
    loadThemeMenu().then(
      (menu) => setThemeMenu(() => menu),
      () => undefined,
    );
  };
  return (
    <button
      type="button"
      aria-haspopup="menu"
      aria-expanded={false}
      className={BUTTON_CLASS}
      onPointerEnter={() => void loadThemeMenu().catch(() => undefined)}
      onFocus={() => void loadThemeMenu().catch(() => undefined)}
      onPointerDown={(event: PointerEvent<HTMLButtonElement>) => {
        if (event.button === 0 && !event.ctrlKey) open();
      }}
      onKeyDown={(event: KeyboardEvent<HTMLButtonElement>) => {
        if (!OPENING_KEYS.has(event.key)) return;
        event.preventDefault();
        open();
      }}
    >
      {children}
    </button>
  );
}
