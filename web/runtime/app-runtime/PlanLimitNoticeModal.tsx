"use client";

import { CalendarClock, Gauge, ShieldAlert, X } from "lucide-react";
import Link from "next/link";
import { useEffect, useId, useRef, useState } from "react";
import { ExternalLink } from "@/components/public/ExternalLink";
import { hostedPageUrl } from "@/components/public/hosted-pages";

export const PLAN_LIMIT_NOTICE_EVENT = "tallyvine:plan-limit-notice";

export interface PlanLimitNotice {
  profile: string;
  title: string;
  description: string;
  planName: string;
  limitLabel: string;
  resetLabel: string;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function noticeOf(detail: unknown): PlanLimitNotice | null {
  if (typeof detail !== "object" || detail === null) return null;
  const record = detail as Record<string, unknown>;
  return {
    profile: text(record.profile),
    title: text(record.title),
    description: text(record.description),
    planName: text(record.planName),
    limitLabel: text(record.limitLabel),
    resetLabel: text(record.resetLabel),
  };
}

/** Shows the latest plan-limit notice sent by the page until the user closes it. */
export default function PlanLimitNoticeModal() {
  const [notice, setNotice] = useState<PlanLimitNotice | null>(null);
  const titleId = useId();
  const descriptionId = useId();
  const dialogRef = useRef<HTMLDivElement>(null);
  const open = notice !== null;

  useEffect(() => {
    const onNotice = (event: Event) => {
      const next = noticeOf((event as CustomEvent<unknown>).detail);
      if (next) setNotice(next);
    };
    window.addEventListener(PLAN_LIMIT_NOTICE_EVENT, onNotice);
    return () => window.removeEventListener(PLAN_LIMIT_NOTICE_EVENT, onNotice);
  }, []);

  // Keyboard users land in the notice when it opens and go back where they were when
  // it closes; Escape closes it like the close button.
  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    dialogRef.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setNotice(null);
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      if (previous?.isConnected) previous.focus();
    };
  }, [open]);

  if (!notice) return null;
  const supplier = notice.profile === "supplier";
  const close = () => setNotice(null);
  const pricingUrl = hostedPageUrl("/pricing");

  return (
    <div className="fixed inset-0 z-[70] overflow-y-auto">
      <button
        type="button"
        aria-label="Cerrar aviso de límite"
        onClick={close}
        className="fixed inset-0 h-full w-full cursor-default bg-black/60 backdrop-blur-xl"
      />
      {/* Clicks around the card fall through to the backdrop button underneath. */}
      <div className="pointer-events-none relative flex min-h-full items-center justify-center p-4">
        <div
          ref={dialogRef}
          tabIndex={-1}
          role="dialog"
          aria-modal="true"
          aria-labelledby={titleId}
          aria-describedby={descriptionId}
          className="pointer-events-auto relative w-full max-w-lg rounded-2xl border border-border bg-card p-6 text-card-foreground shadow-2xl outline-none"
        >
          <button
            type="button"
            aria-label="Cerrar aviso de límite"
            onClick={close}
            className="absolute right-3 top-3 rounded-md p-1.5 text-muted-foreground hover:bg-muted hover:text-foreground"
          >
            <X className="size-4" aria-hidden="true" />
          </button>
          <span className="inline-flex items-center gap-1.5 rounded-full bg-warning/15 px-2.5 py-1 text-xs font-semibold text-warning">
            <Gauge className="size-3.5" aria-hidden="true" />
            Límite alcanzado
          </span>
          <div className="mt-4 flex items-start gap-3">
            <div className="flex size-10 shrink-0 items-center justify-center rounded-xl bg-primary/15 text-primary">
              <ShieldAlert className="size-5" aria-hidden="true" />
            </div>
            <div className="min-w-0">
              <h2 id={titleId} className="text-lg font-semibold">
                {notice.title}
              </h2>
              <p id={descriptionId} className="mt-1 text-sm text-muted-foreground">
                {notice.description}
              </p>
            </div>
          </div>
          <dl className="mt-5 grid grid-cols-2 gap-3">
            <div className="rounded-xl border border-border bg-muted/40 p-3">
              <dt className="text-xs text-muted-foreground">Plan actual</dt>
              <dd className="mt-1 text-sm font-semibold">{notice.planName}</dd>
            </div>
            <div className="rounded-xl border border-border bg-muted/40 p-3">
              <dt className="text-xs text-muted-foreground">Incluido</dt>
              <dd className="mt-1 text-sm font-semibold">{notice.limitLabel}</dd>
            </div>
          </dl>
          <p className="mt-4 flex items-start gap-2 text-sm text-muted-foreground">
            <CalendarClock className="mt-0.5 size-4 shrink-0" aria-hidden="true" />
            <span>
              {`${notice.resetLabel}. Si ${supplier ? "tu empresa" : "tu negocio"} necesita seguir usando esta función hoy, actualiza a un plan con mayor capacidad.`}
            </span>
          </p>
          <div className="mt-6 flex flex-col gap-2 sm:flex-row-reverse sm:justify-start">
            <Link
              href={supplier ? "/supplier/plans" : "/plans"}
              prefetch={false}
              onClick={close}
              className="inline-flex items-center justify-center rounded-lg bg-primary px-4 py-2 text-sm font-semibold text-primary-foreground hover:opacity-90"
            >
              Actualizar plan
            </Link>
            {pricingUrl !== null && (
              // The price list is a page of the hosted site only: it opens in the
              // system browser.
              <ExternalLink
                href={pricingUrl}
                onClick={close}
                className="inline-flex items-center justify-center rounded-lg border border-border px-4 py-2 text-sm font-medium hover:bg-muted"
              >
                Ver planes
              </ExternalLink>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
