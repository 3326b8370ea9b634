"use client";

import { useRouter } from "next/navigation";
import { useCallback, useEffect } from "react";
import { TAGLINES } from "./taglines";
import { useSplashTimers } from "./use-splash-timers";

export const NEXT_ROUTE = "/app-entry";
/** Late enough not to compete with the splash's first frames. */
const WARM_UP_AFTER_MS = 800;

// The arc is a quarter of the circle of radius 92 drawn, three quarters left out.
const ARC_RADIUS = 92;
const ARC_LENGTH = 2 * Math.PI * ARC_RADIUS;
const ARC_DASH = `${(ARC_LENGTH / 4).toFixed(2)} ${((ARC_LENGTH * 3) / 4).toFixed(2)}`;

function Tagline({ index, className }: { index: number; className: string }) {
  const [text, beneath] = TAGLINES[index];
  return (
    <p className={`tallyvine-splash-line ${className}`}>
      <span className="tallyvine-splash-line-text">{text}</span>
      <span className="tallyvine-splash-line-beneath">{beneath}</span>
    </p>
  );
}

/**
 * The start page: an animated splash of 2.6 s that can be skipped after 700 ms,
 * then the session check. Its movements are CSS animations in the stylesheet;
 * only the four timers run in script.
 */
export default function SplashScreen() {
  const router = useRouter();
  const leave = useCallback(() => router.replace(NEXT_ROUTE), [router]);
  const { tagline, previousTagline, dots, showSkip, progress, leaving, skip } = useSplashTimers(leave);

  // The session check comes next: its route and the database-service client are
  // fetched while the splash plays, so it does not start by loading them.
  useEffect(() => {
    router.prefetch(NEXT_ROUTE);
    const warm = window.setTimeout(() => {
      void import("@/lib/supabase/client").catch(() => undefined);
    }, WARM_UP_AFTER_MS);
    return () => window.clearTimeout(warm);
  }, [router]);

  return (
    <div className={leaving ? "tallyvine-splash tallyvine-splash-leaving" : "tallyvine-splash"} data-leaving={leaving || undefined}>
      <div className="tallyvine-splash-glow tallyvine-splash-glow-top" aria-hidden="true" />
      <div className="tallyvine-splash-glow tallyvine-splash-glow-bottom" aria-hidden="true" />

      <div className="tallyvine-splash-content">
        <p className="tallyvine-splash-caption">{"Tallyvine \u00a0Negocios"}</p>

        <div className="tallyvine-splash-emblem" aria-hidden="true">
          <div className="tallyvine-splash-pulse" />
          <div className="tallyvine-splash-ring-outer" />
          <div className="tallyvine-splash-ring-dashed" />
          <svg className="tallyvine-splash-arc" viewBox="0 0 200 200" width="200" height="200">
            <circle cx="100" cy="100" r={ARC_RADIUS} fill="none" strokeWidth="3" strokeLinecap="round" strokeDasharray={ARC_DASH} />
          </svg>
          {/* A plain image: a fixed local file, in the exported HTML before any script runs. Decoded
              with the frame that shows it, or the engine paints the first frames without it. */}
          {/* eslint-disable-next-line @next/next/no-img-element */}
          <img
            className="tallyvine-splash-logo"
            src="/tallyvine-icon.png"
            width={160}
            height={160}
            alt=""
            decoding="sync"
            fetchPriority="high"
          />
        </div>

        {/* Not a live region: a new line every 1.8 s would keep a screen reader talking. */}
        <div className="tallyvine-splash-tagline">
          {previousTagline !== null && (
            <Tagline key={`out-${previousTagline}`} index={previousTagline} className="tallyvine-splash-line-leave" />
          )}
          <Tagline
            key={`in-${tagline}`}
            index={tagline}
            className={previousTagline === null ? "tallyvine-splash-line-first" : "tallyvine-splash-line-enter"}
          />
        </div>

        <div className="tallyvine-splash-track" role="progressbar" aria-label="Iniciando" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(progress)}>
          <div className="tallyvine-splash-fill" style={{ width: `${progress}%` }} />
        </div>
        <p className="tallyvine-splash-status">Iniciando{dots}</p>
      </div>

      {showSkip && (
        <button type="button" className="tallyvine-splash-skip" onClick={skip}>
          Omitir
        </button>
      )}
    </div>
  );
}
