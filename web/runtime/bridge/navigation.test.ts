import { describe, expect, it } from "vitest";
import { navigationUrl, routeForTarget } from "./navigation";

const ORIGIN = "http://127.0.0.1:17610";

function at(pathAndQuery: string) {
  const url = new URL(pathAndQuery, ORIGIN);
  return { href: url.href, pathname: url.pathname, search: url.search };
}

describe("navigation targets", () => {
  it.each([
    // [case, target, current path and query, expected URL or null]
    ["POS in upper case with spaces, business path", "  POS ", "/dashboard", "/pos"],
    ["POS in upper case with spaces, supplier path", "  POS ", "/supplier/dashboard", "/supplier/pos"],
    ["supplier by the plain nine-character prefix", "pos", "/supplierx", "/supplier/pos"],
    ["supplier root", "inventory", "/supplier", "/supplier/catalog"],
    ["a path that only contains supplier later", "pos", "/my-team/supplier", "/pos"],
    ["local sign-in page", "dashboard", "/login", "/dashboard"],
    ["inventory, business", "inventory", "/pos", "/inventory"],
    ["new product, supplier", "new-product", "/supplier/pos", "/supplier/catalog/new"],
    ["orders, business", "orders", "/pos", "/pedidos-proveedor"],
    ["orders, supplier", "orders", "/supplier/pos", "/supplier/orders"],
    ["invoices from /pos?tab=history: already there", "invoices", "/pos?tab=history", null],
    ["invoices from /pos", "invoices", "/pos", "/pos?tab=history"],
    ["invoices, supplier", "invoices", "/supplier/pos", "/supplier/invoices"],
    ["pos from /pos?tab=history", "pos", "/pos?tab=history", "/pos"],
    ["already on the route", "dashboard", "/dashboard", null],
    ["switch-profile, business", "switch-profile", "/pos", "/select-profile"],
    ["switch-profile, supplier", "switch-profile", "/supplier/pos", "/select-profile"],
    ["settings, support and plans", "plans", "/supplier/settings", "/supplier/plans"],
    ["unknown target", "reports", "/pos", null],
    ["empty target", "", "/pos", null],
    ["blank target", "   ", "/pos", null],
    ["a name of the object prototype", "constructor", "/pos", null],
  ])("%s", (_name, target, current, expected) => {
    const url = navigationUrl(target, at(current));
    expect(url).toBe(expected === null ? null : ORIGIN + expected);
  });

  it("ignores a target that is not a string", () => {
    expect(routeForTarget({ target: "pos" }, "/")).toBeNull();
    expect(routeForTarget(null, "/")).toBeNull();
  });
});
