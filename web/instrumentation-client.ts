// Runs before the first page renders. Kept to a hand-off so the reporting settings
// live with the rest of the page runtime.
import { reportRouteTransitionStart, startErrorReporting } from "@/runtime/error-reporting";

void startErrorReporting();

export function onRouterTransitionStart(url: string): void {
  reportRouteTransitionStart(url);
}
