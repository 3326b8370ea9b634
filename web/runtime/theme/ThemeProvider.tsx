"use client";

// The appearance the user chose ("light", "dark" or "system", stored under
// "theme") and the one in effect. ThemeScript puts the class on <html> before the
// page is drawn; the provider keeps it right afterwards: on a choice, on a change
// of the system's preference and on a choice made in another window.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { isThemeChoice, THEME_STORAGE_KEY, type ResolvedTheme, type ThemeChoice } from "./theme-choice";

const DARK_QUERY = "(prefers-color-scheme: dark)";

export interface ThemeState {
  /** The stored choice; unknown until the page runs in a browser. */
  theme?: ThemeChoice;
  /** The theme in effect: the choice, or the system's for "system". */
  resolvedTheme?: ResolvedTheme;
  /** Stores a choice and applies it. */
  setTheme: (theme: ThemeChoice) => void;
}

const ThemeContext = createContext<ThemeState>({ setTheme: () => undefined });

function storedChoice(): ThemeChoice | undefined {
  if (typeof window === "undefined") return undefined;
  try {
    const value = localStorage.getItem(THEME_STORAGE_KEY);
    return isThemeChoice(value) ? value : "system";
  } catch {
    return "system";
  }
}

function systemTheme(): ResolvedTheme | undefined {
  if (typeof window === "undefined") return undefined;
  return window.matchMedia(DARK_QUERY).matches ? "dark" : "light";
}

// A change of theme switches every colour at once: the page's transitions are
// held for that moment, or each coloured element would fade on its own.
function applyTheme(theme: ResolvedTheme): void {
  const hold = document.createElement("style");
  hold.appendChild(document.createTextNode("*,*::before,*::after{transition:none!important}"));
  document.head.appendChild(hold);
  const root = document.documentElement;
  root.classList.remove("light", "dark");
  root.classList.add(theme);
  root.style.colorScheme = theme;
  window.getComputedStyle(document.body);
  setTimeout(() => hold.remove(), 1);
}

/** Holds the appearance choice for the whole document. */
export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setThemeState] = useState(storedChoice);
  const [system, setSystem] = useState(systemTheme);

  const setTheme = useCallback((value: ThemeChoice) => {
    setThemeState(value);
    try {
      localStorage.setItem(THEME_STORAGE_KEY, value);
    } catch {
      // Without storage the choice holds for this page only.
    }
  }, []);

  useEffect(() => {
    const media = window.matchMedia(DARK_QUERY);
    const follow = () => setSystem(media.matches ? "dark" : "light");
    media.addEventListener("change", follow);
    follow();
    return () => media.removeEventListener("change", follow);
  }, []);

  useEffect(() => {
    const follow = (event: StorageEvent) => {
      if (event.key !== THEME_STORAGE_KEY) return;
      if (isThemeChoice(event.newValue)) setThemeState(event.newValue);
      else setTheme("system");
    };
    window.addEventListener("storage", follow);
    return () => window.removeEventListener("storage", follow);
  }, [setTheme]);

  const resolvedTheme = theme === "system" ? system : theme;
  useEffect(() => {
    if (resolvedTheme) applyTheme(resolvedTheme);
  }, [resolvedTheme]);

  const value = useMemo(() => ({ theme, resolvedTheme, setTheme }), [theme, resolvedTheme, setTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

/** The appearance choice; outside a provider, nothing is known and choices go nowhere. */
export function useTheme(): ThemeState {
  return useContext(ThemeContext);
}
