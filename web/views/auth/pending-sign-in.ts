// The record of a sign-in that this app started and whose return it still expects.
//
// A web sign-in or an OAuth registration leaves the window for the system browser.
// When it starts, the shell draws a random, single-use state; the page keeps it here
// and puts it into the return address it hands out. The shell acts on a return (the
// URL scheme or the loopback server) only when it carries that state, and uses it up.
// The callback page checks it again, against this record: any web page can send the
// window a return of the same shape, carrying a session of the sender's own account,
// and without the state the shop would go on working inside that account.

import { invoke } from "@/lib/shell";

const PENDING_SIGN_IN_KEY = "tallyvine:pending-sign-in:v2";
/** How long a started sign-in may take in the system browser (the shell keeps its state as long). */
export const PENDING_SIGN_IN_LIFETIME_MS = 10 * 60 * 1000;
/** The query key of the return address that carries the state. */
export const SIGN_IN_STATE_KEY = "state";

export type PendingSignInKind = "web-sign-in" | "oauth-registration";

interface StoredRecord {
  kind: PendingSignInKind;
  state: string;
  expiresAt: number;
}

function read(): StoredRecord | null {
  try {
    const raw = window.localStorage.getItem(PENDING_SIGN_IN_KEY);
    if (raw === null) return null;
    const value = JSON.parse(raw) as Partial<StoredRecord>;
    if (typeof value !== "object" || value === null || typeof value.expiresAt !== "number") return null;
    if (typeof value.state !== "string" || value.state === "") return null;
    if (value.kind !== "web-sign-in" && value.kind !== "oauth-registration") return null;
    return value as StoredRecord;
  } catch {
    return null;
  }
}

function write(record: StoredRecord | null): void {
  try {
    if (record === null) window.localStorage.removeItem(PENDING_SIGN_IN_KEY);
    else window.localStorage.setItem(PENDING_SIGN_IN_KEY, JSON.stringify(record));
  } catch {
    // Without storage no return is accepted, which fails safe.
  }
}

/** Records that a sign-in of `kind` with the shell's `state` starts now. */
export function markPendingSignIn(kind: PendingSignInKind, state: string, now: number = Date.now()): void {
  write({ kind, state, expiresAt: now + PENDING_SIGN_IN_LIFETIME_MS });
}

/**
 * Starts a sign-in: asks the shell for the state of its return (the URL scheme for a
 * web sign-in, the loopback server for a registration), records it and resolves
 * with it. Rejects when the shell gives none; the sign-in must not start then.
 */
export async function startPendingSignIn(kind: PendingSignInKind): Promise<string> {
  const state = await invoke<unknown>("deep_link.begin_sign_in", {
    via: kind === "web-sign-in" ? "url-scheme" : "loopback",
  });
  if (typeof state !== "string" || state === "") throw new Error("La aplicación no inició el acceso.");
  markPendingSignIn(kind, state);
  return state;
}

/** Forgets a started sign-in, for a start that could not be opened. */
export function clearPendingSignIn(): void {
  write(null);
}

/**
 * Decides on a return by the state it carries: the kind of the started sign-in when
 * the state is its own and it has not expired (the record is then used up, so a
 * return is accepted once), null otherwise. A return with another state leaves the
 * record as it is, so a forged return cannot cancel the user's own.
 */
export function consumePendingSignIn(state: string | null, now: number = Date.now()): PendingSignInKind | null {
  const record = read();
  if (record === null) return null;
  if (record.expiresAt <= now) {
    write(null);
    return null;
  }
  if (state === null || state === "" || state !== record.state) return null;
  write(null);
  return record.kind;
}
