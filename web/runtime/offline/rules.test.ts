import { describe, expect, it } from "vitest";
import { isFailedSend, isNetworkError } from "./connectivity";
import {
  getOfflinePOSSaleQueue,
  getOfflinePOSSaleQueueChangedEvent,
  getOfflinePOSSaleSyncStateEvent,
  getOfflineSupplierPOSSaleQueue,
  getOfflineSupplierPOSSaleQueueChangedEvent,
  getOfflineSupplierPOSSaleSyncStateEvent,
} from "./pos-queues";
import { CACHED_READ_TABLES, QUEUEABLE_WRITE_TABLES, tableOfUrl } from "./tables";

describe("isNetworkError", () => {
  it.each([
    { name: "Chromium wording", error: new TypeError("Failed to fetch"), expected: true },
    { name: "WebKit wording", error: new TypeError("Load failed"), expected: true },
    { name: "Gecko wording", error: new TypeError("NetworkError when attempting to fetch resource."), expected: true },
    { name: "Node wording", error: new TypeError("fetch failed"), expected: true },
    { name: "refused socket", error: { message: "connect ECONNREFUSED 127.0.0.1:17621" }, expected: true },
    { name: "unknown host", error: "getaddrinfo ENOTFOUND db.invalid", expected: true },
    { name: "timeout", error: new Error("ETIMEDOUT"), expected: true },
    { name: "hang-up", error: new Error("socket hang up"), expected: true },
    { name: "react-native wording", error: new Error("Network request failed"), expected: true },
    { name: "refused connection in words", error: new Error("Connection refused"), expected: true },
    { name: "an HTTP error text", error: new Error("duplicate key value violates unique constraint"), expected: false },
    { name: "missing value", error: undefined, expected: false },
    { name: "null", error: null, expected: false },
  ])("$name", ({ error, expected }) => {
    expect(isNetworkError(error)).toBe(expected);
  });
});

describe("isFailedSend", () => {
  it.each([
    { name: "any TypeError from fetch", error: new TypeError("Could not connect to 127.0.0.1"), expected: true },
    { name: "a network wording on a plain error", error: new Error("Load failed"), expected: true },
    {
      name: "an aborted request",
      error: new DOMException("signal is aborted without reason", "AbortError"),
      expected: false,
    },
    { name: "some other failure", error: new Error("boom"), expected: false },
  ])("$name", ({ error, expected }) => {
    expect(isFailedSend(error)).toBe(expected);
  });
});

describe("tableOfUrl", () => {
  it.each([
    { url: "http://db/rest/v1/products?select=*", table: "products" },
    { url: "http://db/rest/v1/products/", table: "products" },
    { url: "http://db/rest/v1/rpc/create_sale", table: "rpc" },
    { url: "http://db/rest/v1/%20clients%20?id=eq.1", table: "clients" },
    { url: "http://db/rest/v1/", table: null },
    { url: "http://db/rest/v1", table: null },
    { url: "http://db/auth/v1/token", table: null },
    { url: "/rest/v1/clients", table: "clients" },
  ])("$url", ({ url, table }) => {
    expect(tableOfUrl(url)).toBe(table);
  });
});

describe("table sets", () => {
  it("caches reads of 30 tables and queues writes of 22 of them", () => {
    expect(CACHED_READ_TABLES.size).toBe(30);
    expect(QUEUEABLE_WRITE_TABLES.size).toBe(22);
    for (const table of QUEUEABLE_WRITE_TABLES) expect(CACHED_READ_TABLES.has(table)).toBe(true);
  });

  it.each([
    "sales",
    "sale_items",
    "sale_payments",
    "supplier_sales",
    "supplier_sale_items",
    "business_promotions",
    "client_loyalty_settings",
    "client_loyalty_points",
  ])("reads %s from the cache but never queues its writes", (table) => {
    expect(CACHED_READ_TABLES.has(table)).toBe(true);
    expect(QUEUEABLE_WRITE_TABLES.has(table)).toBe(false);
  });
});

describe("POS sale queues", () => {
  it.each([
    {
      name: "business",
      key: "tallyvine:offline-pos-sales:v1",
      read: getOfflinePOSSaleQueue,
      changed: getOfflinePOSSaleQueueChangedEvent(),
      syncState: getOfflinePOSSaleSyncStateEvent(),
      expectedChanged: "tallyvine:offline-pos-queue-changed",
      expectedSyncState: "tallyvine:offline-pos-sync-state",
    },
    {
      name: "supplier",
      key: "tallyvine:offline-supplier-pos-sales:v1",
      read: getOfflineSupplierPOSSaleQueue,
      changed: getOfflineSupplierPOSSaleQueueChangedEvent(),
      syncState: getOfflineSupplierPOSSaleSyncStateEvent(),
      expectedChanged: "tallyvine:offline-supplier-pos-queue-changed",
      expectedSyncState: "tallyvine:offline-supplier-pos-sync-state",
    },
  ])(
    "reads the $name queue and names its events",
    ({ key, read, changed, syncState, expectedChanged, expectedSyncState }) => {
      window.localStorage.removeItem(key);
      expect(read()).toEqual([]);
      window.localStorage.setItem(key, "not json");
      expect(read()).toEqual([]);
      window.localStorage.setItem(key, JSON.stringify([{ id: "v1" }, { id: "v2" }]));
      expect(read()).toHaveLength(2);
      expect(changed).toBe(expectedChanged);
      expect(syncState).toBe(expectedSyncState);
    },
  );
});
