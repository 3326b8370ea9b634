"use client";

import { useEffect, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { useTheme } from "next-themes";

type MenuLibrary = typeof import("@radix-ui/react-dropdown-menu");

const BUTTON_CLASS =
  "inline-flex h-9 w-9 items-center justify-center rounded-lg border border-border bg-background text-foreground " +
  "shadow-sm transition-colors hover:bg-accent focus-visible:outline-2 focus-visible:outline-offset-2 " +
  "disabled:cursor-not-allowed disabled:opacity-60";

const ITEM_CLASS =
  "flex cursor-pointer select-none items-center gap-2 rounded-md px-2 py-1.5 text-sm outline-none " +
  "data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground";

function Icon({ children, className = "h-4 w-4" }: { children: ReactNode; className?: string }) {
  return (
    <svg
      aria-hidden="true"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={className}
    >
      {children}
    </svg>
  );
}

function SunIcon({ className }: { className?: string }) {
  return (
    <Icon className={className}>
      <circle cx="12" cy="12" r="4" />
      <path d="M12 2v2M12 20v2m-7.07-17.07 1.41 1.41m11.32 11.32 1.41 1.41M2 12h2m16 0h2M6.34 17.66l-1.41 1.41M19.07 4.93l-1.41 1.41" />
    </Icon>
  );
}

function MoonIcon() {
  return (
    <Icon>
      <path d="M20.985 12.486a9 9 0 1 1-9.473-9.472c.405-.022.617.46.402.803a6 6 0 0 0 8.268 8.268c.344-.215.825-.004.803.401" />
    </Icon>
  );
}

function MonitorIcon() {
  return (
    <Icon>
      <rect width="20" height="14" x="2" y="3" rx="2" />
      <path d="M8 21h8m-4-4v4" />
    </Icon>
  );
}

const CHOICES = [
  { value: "light", label: "Claro", ItemIcon: SunIcon },
  { value: "dark", label: "Oscuro", ItemIcon: MoonIcon },
  { value: "system", label: "Sistema", ItemIcon: MonitorIcon },
] as const;

// The menu library is only needed once the menu is opened; loading it starts when
// the pointer or the focus reaches the button.
let menuLibrary: Promise<MenuLibrary> | null = null;
function loadMenuLibrary(): Promise<MenuLibrary> {
  menuLibrary ??= import("@radix-ui/react-dropdown-menu").catch((failure: unknown) => {
    menuLibrary = null;
    throw failure;
  });
  return menuLibrary;
}

/** The keys that open the menu from its button, as the menu library's own button does. */
const OPENING_KEYS = new Set(["Enter", " ", "ArrowDown"]);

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
  const [Menu, setMenu] = useState<MenuLibrary | null>(null);
  useEffect(() => setHydrated(true), []);

  if (!hydrated) {
    return (
      <button type="button" disabled className={BUTTON_CLASS}>
        <SunIcon className="h-4 w-4 opacity-0" />
        <span className="sr-only">Toggle theme</span>
      </button>
    );
  }

  const face = (
    <>
      {resolvedTheme === "dark" ? <MoonIcon /> : <SunIcon />}
      <span className="sr-only">Toggle theme</span>
    </>
  );

  if (!Menu) {
    // Until the first opening the button only loads the menu, which then mounts open.
    const open = () => {
      loadMenuLibrary().then(
        (library) => setMenu(() => library),
        () => undefined,
      );
    };
    return (
      <button
        type="button"
        aria-haspopup="menu"
        aria-expanded={false}
        className={BUTTON_CLASS}
        onPointerEnter={() => void loadMenuLibrary().catch(() => undefined)}
        onFocus={() => void loadMenuLibrary().catch(() => undefined)}
        onPointerDown={(event: PointerEvent<HTMLButtonElement>) => {
          if (event.button === 0 && !event.ctrlKey) open();
        }}
        onKeyDown={(event: KeyboardEvent<HTMLButtonElement>) => {
          if (!OPENING_KEYS.has(event.key)) return;
          event.preventDefault();
          open();
        }}
      >
        {face}
      </button>
    );
  }

  return (
    <Menu.Root defaultOpen>
      <Menu.Trigger asChild>
        <button type="button" className={BUTTON_CLASS}>
          {face}
        </button>
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content
          align="end"
          sideOffset={6}
          className="z-50 min-w-36 rounded-lg border border-border bg-popover p-1 text-popover-foreground shadow-lg"
        >
          {CHOICES.map(({ value, label, ItemIcon }) => (
            <Menu.Item key={value} className={ITEM_CLASS} onSelect={() => setTheme(value)}>
              <ItemIcon />
              {label}
            </Menu.Item>
          ))}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

export default ThemeToggle;
