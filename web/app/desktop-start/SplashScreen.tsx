"use client";

import { useRouter } from "next/navigation";
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { FIRST_TAGLINE } from "./first-tagline";
import type { TAGLINES } from "./taglines";
import { useSplashTimers } from "./use-splash-timers";

export const NEXT_ROUTE = "/app-entry";
/** Late enough not to compete with the splash's first frames. */
const WARM_UP_AFTER_MS = 800;

type Taglines = typeof TAGLINES;
let loadedTaglines: Taglines | null = null;

/** Loads the taglines after the first, once per document. */
export function loadTaglines(): Promise<Taglines> {
  return import("./taglines").then((module) => (loadedTaglines = module.TAGLINES));
}

function Tagline({ taglines, index, className }: { taglines: Taglines | null; index: number; className: string }) {
  // Until the others are in (a few milliseconds on the local origin), the first stands in.
  const [text, beneath] = taglines?.[index] ?? FIRST_TAGLINE;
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
 * only the four timers run in script. The still parts (the glows, and the caption
 * with the emblem) come drawn from the server, see SplashArt.
 */
export default function SplashScreen({ glows, emblem }: { glows?: ReactNode; emblem?: ReactNode }) {
  const router = useRouter();
  const leave = useCallback(() => router.replace(NEXT_ROUTE), [router]);
  const { tagline, previousTagline, dots, showSkip, progress, leaving, skip } = useSplashTimers(leave);
  const [taglines, setTaglines] = useState(() => loadedTaglines);

  useEffect(() => {
    if (loadedTaglines === null) loadTaglines().then(setTaglines, () => undefined);
  }, []);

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
    <div
      className={leaving ? "tallyvine-splash tallyvine-splash-leaving" : "tallyvine-splash"}
      data-leaving={leaving || undefined}
    >
      {glows}

      <div className="tallyvine-splash-content">
        {emblem}

        {/* Not a live region: a new line every 1.8 s would keep a screen reader talking. */}
        <div className="tallyvine-splash-tagline">
          {previousTagline !== null && (
            <Tagline
              key={`out-${previousTagline}`}
              taglines={taglines}
              index={previousTagline}
              className="tallyvine-splash-line-leave"
            />
          )}
          <Tagline
            key={`in-${tagline}`}
            taglines={taglines}
            index={tagline}
            className={previousTagline === null ? "tallyvine-splash-line-first" : "tallyvine-splash-line-enter"}
          />
        </div>

        <div
          className="tallyvine-splash-track"
          role="progressbar"
          aria-label="Iniciando"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(progress)}
        >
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
