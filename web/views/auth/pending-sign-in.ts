// The record of a sign-in that this app started and whose return it still expects.
//
// The callback page accepts a session handed over as tokens (a fragment with an
// access and a refresh token, or a one-time token hash) only while such a record is
// pending. Any web page can send the window a return of that shape through the
// loopback server or the URL scheme, carrying a session of the sender's own account;
// without this record the shop would go on working inside that account. The code
// form needs no record: its exchange needs the verifier that only our own start
// stored.

const PENDING_SIGN_IN_KEY = "tallyvine:pending-sign-in:v1";
/** How long a started sign-in may take in the system browser. */
export const PENDING_SIGN_IN_LIFETIME_MS = 10 * 60 * 1000;
/**
 * A return of the shell's URL scheme through a second launch reaches the window
 * twice in a row (the facility and the handler each navigate), so the return just
 * accepted is recognised again for a short while.
 */
export const ACCEPTED_RETURN_MEMORY_MS = 2 * 60 * 1000;

export type PendingSignInKind = "web-sign-in" | "oauth-registration";

interface StoredRecord {
  kind: PendingSignInKind;
  expiresAt: number;
  /** Set once a return was accepted: a digest of its token, never the token. */
  accepted?: string;
}

function read(): StoredRecord | null {
  try {
    const raw = window.localStorage.getItem(PENDING_SIGN_IN_KEY);
    if (raw === null) return null;
    const value = JSON.parse(raw) as Partial<StoredRecord>;
    if (typeof value !== "object" || value === null || typeof value.expiresAt !== "number") return null;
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
    // Without storage no return of the token forms is accepted, which fails safe.
  }
}

/** Records that a sign-in of `kind` starts now. */
export function markPendingSignIn(kind: PendingSignInKind, now: number = Date.now()): void {
  write({ kind, expiresAt: now + PENDING_SIGN_IN_LIFETIME_MS });
}

/** Forgets a started sign-in, for a start that could not be opened. */
export function clearPendingSignIn(): void {
  write(null);
}

async function digest(token: string): Promise<string> {
  const bytes = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(token));
  return Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, "0")).join("");
}

export type ReturnDecision = "accept" | "repeat" | "refuse";

/**
 * Decides on a return that hands over a session as tokens and consumes the record:
 * "accept" while a started web sign-in is pending (the record then remembers this
 * return for a short while), "repeat" for the return just accepted arriving again,
 * "refuse" otherwise.
 */
export async function consumePendingSignIn(token: string, now: number = Date.now()): Promise<ReturnDecision> {
  const record = read();
  if (record === null || record.expiresAt <= now) {
    write(null);
    return "refuse";
  }
  // A registration returns through the service's code exchange, never with tokens.
  if (record.kind !== "web-sign-in") return "refuse";
  let fingerprint: string;
  try {
    fingerprint = await digest(token);
  } catch {
    fingerprint = "";
  }
  if (record.accepted !== undefined) {
    return fingerprint !== "" && record.accepted === fingerprint ? "repeat" : "refuse";
  }
  write({ kind: record.kind, accepted: fingerprint, expiresAt: now + ACCEPTED_RETURN_MEMORY_MS });
  return "accept";
}

/** Ends the pending record once the return settled in another form (code or error). */
export function settlePendingSignIn(): void {
  const record = read();
  if (record !== null && record.accepted === undefined) write(null);
}
