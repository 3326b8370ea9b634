// The database tables whose reads are cached and whose writes may be queued offline.

export const CACHED_READ_TABLES: ReadonlySet<string> = new Set([
  "businesses",
  "business_settings",
  "supplier_profiles",
  "suppliers",
  "supplier_settings",
  "products",
  "supplier_products",
  "inventory_items",
  "supplier_inventory_items",
  "product_categories",
  "supplier_product_categories",
  "clients",
  "supplier_clients",
  "sales",
  "sale_items",
  "sale_payments",
  "credit_accounts",
  "credit_entries",
  "supplier_sales",
  "supplier_sale_items",
  "supplier_credit_accounts",
  "supplier_credit_entries",
  "business_expenses",
  "business_expense_payments",
  "supplier_expenses",
  "supplier_expense_payments",
  "business_promotions",
  "client_loyalty_settings",
  "client_loyalty_points",
  "notification_settings",
]);

// Readable offline, but their writes always go to the network: sales are queued by
// the hosted application's own POS queues, and promotions and loyalty are never
// written late.
const NOT_QUEUEABLE = new Set([
  "sales",
  "sale_items",
  "sale_payments",
  "supplier_sales",
  "supplier_sale_items",
  "business_promotions",
  "client_loyalty_settings",
  "client_loyalty_points",
]);

export const QUEUEABLE_WRITE_TABLES: ReadonlySet<string> = new Set(
  [...CACHED_READ_TABLES].filter((table) => !NOT_QUEUEABLE.has(table)),
);

export const QUEUEABLE_METHODS: ReadonlySet<string> = new Set(["POST", "PATCH", "PUT", "DELETE"]);

const REST_MARKER = "/rest/v1/";

/**
 * The table a database-service URL addresses: the first path segment after
 * `/rest/v1/`, trimmed. A URL without that part has no table (null).
 */
export function tableOfUrl(url: string): string | null {
  let path: string;
  try {
    path = new URL(url, "http://localhost").pathname;
  } catch {
    return null;
  }
  const at = path.indexOf(REST_MARKER);
  if (at < 0) return null;
  const segment = path.slice(at + REST_MARKER.length).split("/")[0] ?? "";
  let table: string;
  try {
    table = decodeURIComponent(segment).trim();
  } catch {
    table = segment.trim();
  }
  return table === "" ? null : table;
}
