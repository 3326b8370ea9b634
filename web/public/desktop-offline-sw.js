// Offline service worker of the local app origin. It keeps the start page so that a
// navigation that fails at the network still shows something of ours, and keeps
// the bundle's static files cache first. The desktop bridge removes the worker and
// its cache a few seconds after each page load, so this cache is short-lived by
// design; nothing here may break a page when caching fails.
"use strict";

const CACHE_NAME = "tallyvine-desktop-shell-v2";
const OFFLINE_FALLBACK = "/desktop-start";
const STATIC_SUFFIXES = [".js", ".css", ".png", ".ico", ".svg", ".webp"];

function isCacheableStatic(request) {
  if (request.method !== "GET") return false;
  let url;
  try {
    url = new URL(request.url);
  } catch {
    return false;
  }
  if (url.origin !== self.location.origin) return false;
  if (url.pathname.startsWith("/_next/static/")) return true;
  return STATIC_SUFFIXES.some((suffix) => url.pathname.endsWith(suffix));
}

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches
      .open(CACHE_NAME)
      .then((cache) => cache.add(OFFLINE_FALLBACK))
      .catch(() => undefined),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name !== CACHE_NAME).map((name) => caches.delete(name))))
      .catch(() => undefined),
  );
});

async function offlineFallback() {
  const cache = await caches.open(CACHE_NAME);
  const cached = await cache.match(OFFLINE_FALLBACK);
  if (!cached) throw new TypeError("offline and the start page is not cached");
  return cached;
}

async function cacheFirst(event) {
  const request = event.request;
  let cache = null;
  try {
    cache = await caches.open(CACHE_NAME);
    const cached = await cache.match(request);
    if (cached) return cached;
  } catch {
    // An unusable cache must not cost the page its file: fall through to the network.
  }
  const response = await fetch(request);
  if (cache && response.status >= 200 && response.status <= 299) {
    try {
      // Kept alive until stored, so a worker stopped right after answering
      // still keeps the file.
      event.waitUntil(cache.put(request, response.clone()).catch(() => undefined));
    } catch {
      // A response that cannot be copied is simply not kept.
    }
  }
  return response;
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.mode === "navigate") {
    event.respondWith(fetch(request).catch(() => offlineFallback()));
    return;
  }
  if (!isCacheableStatic(request)) return;
  event.respondWith(cacheFirst(event));
});
