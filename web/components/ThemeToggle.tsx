"use client";

import { useEffect, useState } from "react";
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Monitor, Moon, Sun } from "lucide-react";
import { useTheme } from "next-themes";

const BUTTON_CLASS =
  "inline-flex h-9 w-9 items-center justify-center rounded-lg border border-border bg-background text-foreground " +
  "shadow-sm transition-colors hover:bg-accent focus-visible:outline-2 focus-visible:outline-offset-2 " +
  "disabled:cursor-not-allowed disabled:opacity-60";

const ITEM_CLASS =
  "flex cursor-pointer select-none items-center gap-2 rounded-md px-2 py-1.5 text-sm outline-none " +
  "data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground";

const CHOICES = [
  { value: "light", label: "Claro", Icon: Sun },
  { value: "dark", label: "Oscuro", Icon: Moon },
  { value: "system", label: "Sistema", Icon: Monitor },
] as const;

/**
 * The appearance menu: an icon button that opens "Claro", "Oscuro" and "Sistema".
 * Takes no props; place it beside a visible "Apariencia" label. The choice goes to
 * the theme provider of the root layout, which stores it.
 *
 * The theme is only known in the browser, so until the page is hydrated the button
 * is drawn disabled and without a sun or moon, which keeps the exported HTML and the
 * first client render identical.
 */
export function ThemeToggle() {
  const { resolvedTheme, setTheme } = useTheme();
  const [hydrated, setHydrated] = useState(false);
  useEffect(() => setHydrated(true), []);

  if (!hydrated) {
    return (
      <button type="button" disabled className={BUTTON_CLASS}>
        <Sun aria-hidden="true" className="h-4 w-4 opacity-0" />
        <span className="sr-only">Toggle theme</span>
      </button>
    );
  }

  const dark = resolvedTheme === "dark";
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild>
        <button type="button" className={BUTTON_CLASS}>
          {dark ? <Moon aria-hidden="true" className="h-4 w-4" /> : <Sun aria-hidden="true" className="h-4 w-4" />}
          <span className="sr-only">Toggle theme</span>
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={6}
          className="z-50 min-w-36 rounded-lg border border-border bg-popover p-1 text-popover-foreground shadow-lg"
        >
          {CHOICES.map(({ value, label, Icon }) => (
            <DropdownMenu.Item key={value} className={ITEM_CLASS} onSelect={() => setTheme(value)}>
              <Icon aria-hidden="true" className="h-4 w-4" />
              {label}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export default ThemeToggle;
