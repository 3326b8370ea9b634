// Where a navigation request of the menus and tray leads.

const SUPPLIER_PREFIX = "/supplier";

// target → [business route, supplier route]
const ROUTES: Readonly<Record<string, readonly [string, string]>> = {
  dashboard: ["/dashboard", "/supplier/dashboard"],
  pos: ["/pos", "/supplier/pos"],
  inventory: ["/inventory", "/supplier/catalog"],
  settings: ["/settings", "/supplier/settings"],
  support: ["/support", "/supplier/support"],
  plans: ["/plans", "/supplier/plans"],
  "switch-profile": ["/select-profile", "/select-profile"],
  "new-product": ["/inventory/new", "/supplier/catalog/new"],
  clients: ["/clients", "/supplier/clients"],
  orders: ["/pedidos-proveedor", "/supplier/orders"],
  invoices: ["/pos?tab=history", "/supplier/invoices"],
};

/**
 * The route of a navigation target, or null for a target without one. The supplier
 * routes apply on any path that begins with "/supplier" (a plain prefix test).
 */
export function routeForTarget(target: unknown, pathname: string): string | null {
  if (typeof target !== "string") return null;
  const key = target.trim().toLowerCase();
  if (!Object.prototype.hasOwnProperty.call(ROUTES, key)) return null;
  const [business, supplier] = ROUTES[key];
  return pathname.startsWith(SUPPLIER_PREFIX) ? supplier : business;
}

/**
 * The URL to navigate the document to, or null when there is nothing to do: the
 * target has no route, or the document already shows the route's path and query.
 */
export function navigationUrl(
  target: unknown,
  current: { href: string; pathname: string; search: string },
): string | null {
  const route = routeForTarget(target, current.pathname);
  if (route === null) return null;
  const url = new URL(route, current.href);
  if (current.pathname + current.search === url.pathname + url.search) return null;
  return url.href;
}
