// The bundle's route inventory. The two lists live in JSON so that the build
// scripts (plain Node, no TypeScript) read the very same data as the page code:
// scripts/gen-routes.mjs writes one thin route file per bridged route, and
// scripts/check-inventory.mjs proves that every route below was exported.
import bridged from "./bridged-routes.json";
import local from "./local-routes.json";

/** Routes whose page forwards the window to the same path on the hosted web origin. */
export const bridgedRoutes: readonly string[] = bridged;

/**
 * Routes with content of their own: start, session check, sign-in, registration,
 * sign-in callback and the public pages. The framework's `/_not-found` is not
 * listed here because no route file of ours produces it.
 */
export const localRoutes: readonly string[] = local;

/** The framework's built-in not-found route, exported next to the routes above. */
export const notFoundRoute = "/_not-found";
