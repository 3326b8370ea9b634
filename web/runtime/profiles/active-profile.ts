// The active-profile record of the local app origin: one id in local storage and in
// a cookie, for a business profile or for a supplier profile, never both.

export const ACTIVE_PROFILE_KEY = "active_profile_id";
export const ACTIVE_SUPPLIER_KEY = "active_supplier_id";
const COOKIE_MAX_AGE_SECONDS = 60 * 60 * 24 * 30;

function writeCookie(key: string, value: string): void {
  document.cookie = `${key}=${encodeURIComponent(value)}; Path=/; Max-Age=${COOKIE_MAX_AGE_SECONDS}; SameSite=Lax`;
}

function deleteCookie(key: string): void {
  document.cookie = `${key}=; Path=/; Max-Age=0; SameSite=Lax`;
}

function store(key: string, value: string): void {
  window.localStorage.setItem(key, value);
  writeCookie(key, value);
}

function forget(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // A storage that cannot be written holds nothing to forget.
  }
  deleteCookie(key);
}

/** Makes `id` the active business profile and forgets any active supplier profile. */
export function storeActiveBusinessProfile(id: string): void {
  store(ACTIVE_PROFILE_KEY, id);
  forget(ACTIVE_SUPPLIER_KEY);
}

/** Makes `id` the active supplier profile and forgets any active business profile. */
export function storeActiveSupplierProfile(id: string): void {
  store(ACTIVE_SUPPLIER_KEY, id);
  forget(ACTIVE_PROFILE_KEY);
}

/** Removes both keys from local storage and deletes both cookies. */
export function clearActiveProfileContextClient(): void {
  forget(ACTIVE_PROFILE_KEY);
  forget(ACTIVE_SUPPLIER_KEY);
}
