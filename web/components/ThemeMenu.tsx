"use client";

// The open appearance menu, loaded with its menu library on the first opening.
import * as Menu from "@radix-ui/react-dropdown-menu";
import type { ReactNode } from "react";
import { useTheme } from "@/runtime/theme/ThemeProvider";
import { MonitorIcon, MoonIcon, SunIcon } from "./theme-icons";

const ITEM_CLASS =
  "flex cursor-pointer select-none items-center gap-2 rounded-md px-2 py-1.5 text-sm outline-none " +
  "data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground";

const CHOICES = [
  { value: "light", label: "Claro", ItemIcon: SunIcon },
  { value: "dark", label: "Oscuro", ItemIcon: MoonIcon },
  { value: "system", label: "Sistema", ItemIcon: MonitorIcon },
] as const;

/** The menu with its button, mounted open: "Claro", "Oscuro" and "Sistema". */
export default function ThemeMenu({ buttonClass, face }: { buttonClass: string; face: ReactNode }) {
  const { setTheme } = useTheme();
  return (
    <Menu.Root defaultOpen>
      <Menu.Trigger asChild>
        <button type="button" className={buttonClass}>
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
