"use client";

import { useCallback, useEffect, useRef, useState } from "react";

export const TAGLINE_COUNT = 10;
export const TAGLINE_MS = 1800;
export const DOTS_MS = 450;
export const SKIP_AFTER_MS = 700;
export const PROGRESS_TICK_MS = 50;
export const SPLASH_MS = 2600;
/** Delay between finishing and leaving the page, for the fade-out. */
export const LEAVE_DELAY_MS = 300;

export interface SplashState {
  /** The tagline shown now. */
  tagline: number;
  /** The tagline on its way out, or null before the first change. */
  previousTagline: number | null;
  /** "", ".", ".." or "...". */
  dots: string;
  showSkip: boolean;
  /** 0 to 100. */
  progress: number;
  leaving: boolean;
  /** Finishes at once (the skip button). */
  skip: () => void;
}

/**
 * The splash's four timers: tagline rotation, the growing dots, the skip button
 * and the progress that finishes the splash. Finishing (by progress or by
 * `skip`) marks the splash as leaving and calls `onDone` 300 ms later, once.
 * Every timer ends with the component.
 */
export function useSplashTimers(onDone: () => void): SplashState {
  const [tagline, setTagline] = useState<{ index: number; previous: number | null }>({ index: 0, previous: null });
  const [dots, setDots] = useState("");
  const [showSkip, setShowSkip] = useState(false);
  const [progress, setProgress] = useState(0);
  const [leaving, setLeaving] = useState(false);

  const onDoneRef = useRef(onDone);
  const finished = useRef(false);
  const progressTimer = useRef<ReturnType<typeof setInterval> | null>(null);
  const leaveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    onDoneRef.current = onDone;
  }, [onDone]);

  const finish = useCallback(() => {
    if (finished.current) return;
    finished.current = true;
    if (progressTimer.current !== null) clearInterval(progressTimer.current);
    progressTimer.current = null;
    setLeaving(true);
    leaveTimer.current = setTimeout(() => {
      leaveTimer.current = null;
      onDoneRef.current();
    }, LEAVE_DELAY_MS);
  }, []);

  useEffect(() => {
    const startedAt = Date.now();
    const rotation = setInterval(() => {
      setTagline(({ index }) => ({ index: (index + 1) % TAGLINE_COUNT, previous: index }));
    }, TAGLINE_MS);
    const dotsTimer = setInterval(() => setDots((current) => (current.length >= 3 ? "" : `${current}.`)), DOTS_MS);
    const skipTimer = setTimeout(() => setShowSkip(true), SKIP_AFTER_MS);
    progressTimer.current = setInterval(() => {
      const value = Math.min(100, ((Date.now() - startedAt) / SPLASH_MS) * 100);
      setProgress(value);
      if (value >= 100) finish();
    }, PROGRESS_TICK_MS);
    return () => {
      clearInterval(rotation);
      clearInterval(dotsTimer);
      clearTimeout(skipTimer);
      if (progressTimer.current !== null) clearInterval(progressTimer.current);
      if (leaveTimer.current !== null) clearTimeout(leaveTimer.current);
      progressTimer.current = null;
      leaveTimer.current = null;
    };
  }, [finish]);

  return { tagline: tagline.index, previousTagline: tagline.previous, dots, showSkip, progress, leaving, skip: finish };
}
