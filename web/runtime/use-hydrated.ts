import { useSyncExternalStore } from "react";

const subscribe = () => () => undefined;

/**
 * False in the exported HTML and while the page is hydrated, true from the render
 * that follows; a component that draws browser-only state reads this instead of
 * setting a flag in an effect, which would render everything a second time.
 */
export function useHydrated(): boolean {
  return useSyncExternalStore(
    subscribe,
    () => true,
    () => false,
  );
}
