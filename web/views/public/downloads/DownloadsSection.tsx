"use client";

import Link from "next/link";
import { useState, type KeyboardEvent } from "react";
import {
  Apple,
  Bike,
  Download,
  ExternalLink as ExternalLinkIcon,
  Globe,
  Laptop,
  Lock,
  Monitor,
  Play,
  ScanLine,
  ShoppingBag,
  Smartphone,
  Store,
  Tablet,
  type LucideIcon,
} from "lucide-react";
import { ExternalLink } from "@/components/public/ExternalLink";
import {
  DOWNLOAD_TABS,
  INITIAL_TAB,
  countLine,
  tabRows,
  type AppType,
  type DownloadRow,
  type DownloadVersion,
} from "./rows";

const TAB_ICONS: Record<AppType, LucideIcon> = {
  delivery: Bike,
  client: ShoppingBag,
  business: Store,
  scanner: ScanLine,
  orders: Tablet,
};

// Whole class names, so that the style build finds them.
const TAB_ACTIVE: Record<AppType, string> = {
  delivery: "border-red-500/50 bg-red-500/10 text-red-500",
  client: "border-amber-500/50 bg-amber-500/10 text-amber-500",
  business: "border-primary/50 bg-primary/10 text-primary",
  scanner: "border-emerald-500/50 bg-emerald-500/10 text-emerald-500",
  orders: "border-sky-500/50 bg-sky-500/10 text-sky-500",
};

const PLATFORM_ICONS: Record<string, LucideIcon> = {
  android_apk: Smartphone,
  android_store: Play,
  ios_store: Apple,
  windows: Monitor,
  macos: Laptop,
  tablet_apk: Tablet,
  web: Globe,
};

function RowContent({ row }: { row: DownloadRow }) {
  const Icon = (row.knownPlatform && PLATFORM_ICONS[row.platform]) || Download;
  const available = row.href !== null;
  return (
    <>
      <span className="flex h-11 w-11 shrink-0 items-center justify-center rounded-xl border border-border bg-background">
        <Icon aria-hidden="true" className="h-5 w-5" style={{ color: row.color }} />
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate font-semibold">{row.label}</span>
        <span className="block text-xs text-muted-foreground">{available ? row.line : "Próximamente"}</span>
      </span>
      {available && row.version !== "" && (
        <span className="text-xs font-medium text-muted-foreground">v{row.version}</span>
      )}
      {!available ? (
        <Lock aria-hidden="true" className="h-4 w-4 text-muted-foreground" />
      ) : row.platform === "web" ? (
        <ExternalLinkIcon aria-hidden="true" className="h-4 w-4 text-primary" />
      ) : (
        <Download aria-hidden="true" className="h-4 w-4 text-primary" />
      )}
    </>
  );
}

const ROW_CLASS = "flex items-center gap-4 rounded-2xl border border-border bg-card p-4 text-left";

function Row({ row }: { row: DownloadRow }) {
  if (row.href === null) {
    return (
      <div className={`${ROW_CLASS} opacity-55`} aria-label={`${row.label}: Próximamente`}>
        <RowContent row={row} />
      </div>
    );
  }
  // A placeholder row (the web row falling back to the sign-in page) has no version to name.
  const name = row.version === "" ? `Descargar ${row.label}` : `Descargar ${row.label} v${row.version}`;
  const className = `${ROW_CLASS} transition-colors hover:border-primary/50 hover:bg-accent`;
  return row.external ? (
    <ExternalLink href={row.href} aria-label={name} className={className}>
      <RowContent row={row} />
    </ExternalLink>
  ) : (
    <Link href={row.href} prefetch={false} aria-label={name} className={className}>
      <RowContent row={row} />
    </Link>
  );
}

/** The downloads section: one tab per app, with one row per platform of the app. */
export function DownloadsSection({ versions }: { versions: Readonly<Record<AppType, readonly DownloadVersion[]>> }) {
  const [selected, setSelected] = useState<AppType>(INITIAL_TAB);
  const tab = DOWNLOAD_TABS.find((t) => t.id === selected) ?? DOWNLOAD_TABS[0];
  const rows = tabRows(tab, versions[tab.id] ?? []);
  const TabIcon = TAB_ICONS[tab.id];

  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    const step = event.key === "ArrowRight" ? 1 : event.key === "ArrowLeft" ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const next = DOWNLOAD_TABS[(index + step + DOWNLOAD_TABS.length) % DOWNLOAD_TABS.length];
    setSelected(next.id);
    document.getElementById(`download-tab-${next.id}`)?.focus();
  };

  return (
    <section id="downloads" className="relative mx-auto max-w-6xl px-4 py-16 sm:px-6 lg:px-8">
      <div className="text-center">
        <span className="inline-flex items-center gap-2 rounded-full border border-primary/30 bg-primary/10 px-3 py-1 text-xs font-semibold text-primary">
          <Download aria-hidden="true" className="h-3.5 w-3.5" />
          Disponible ahora
        </span>
        <h1 className="mt-4 text-4xl font-bold tracking-tight sm:text-5xl">
          Descarga <span className="text-primary">Tallyvine</span>
        </h1>
        <p className="mx-auto mt-3 max-w-2xl text-muted-foreground">
          Una app para cada rol. Elige tu perfil y descarga la versión que necesitas.
        </p>
      </div>

      <div
        role="tablist"
        aria-label="Categorías de descarga"
        className="mt-10 grid grid-cols-1 gap-2 sm:grid-cols-3 lg:grid-cols-5"
      >
        {DOWNLOAD_TABS.map((t, index) => {
          const Icon = TAB_ICONS[t.id];
          const active = t.id === selected;
          return (
            <button
              key={t.id}
              id={`download-tab-${t.id}`}
              type="button"
              role="tab"
              aria-selected={active}
              aria-controls="download-panel"
              tabIndex={active ? 0 : -1}
              onClick={() => setSelected(t.id)}
              onKeyDown={(event) => onTabKey(event, index)}
              className={`flex items-center justify-center gap-2 rounded-xl border px-4 py-3 text-sm font-semibold transition-colors ${
                active ? TAB_ACTIVE[t.id] : "border-border bg-card text-muted-foreground hover:text-foreground"
              }`}
            >
              <Icon aria-hidden="true" className="h-4 w-4" />
              {t.label}
            </button>
          );
        })}
      </div>

      <div
        key={tab.id}
        id="download-panel"
        role="tabpanel"
        aria-labelledby={`download-tab-${tab.id}`}
        className="downloads-panel mt-6 rounded-3xl border border-border bg-card/70 p-6 shadow-sm sm:p-8"
      >
        <span
          className={`inline-flex items-center gap-2 rounded-full border px-3 py-1 text-xs font-semibold ${TAB_ACTIVE[tab.id]}`}
        >
          <TabIcon aria-hidden="true" className="h-3.5 w-3.5" />
          {tab.label}
        </span>
        <h2 className="mt-4 text-2xl font-bold">{tab.title}</h2>
        <p className="mt-2 max-w-3xl text-muted-foreground">{tab.description}</p>
        <p className="mt-3 text-sm font-medium">{countLine(rows)}</p>
        {rows.length === 0 ? (
          <p className="mt-6 flex items-center gap-2 text-sm text-muted-foreground">
            <Lock aria-hidden="true" className="h-4 w-4" />
            Próximamente disponible para esta plataforma.
          </p>
        ) : (
          <div className="mt-6 grid gap-3 md:grid-cols-2">
            {rows.map((row) => (
              <Row key={row.id} row={row} />
            ))}
          </div>
        )}
      </div>
    </section>
  );
}

export default DownloadsSection;
