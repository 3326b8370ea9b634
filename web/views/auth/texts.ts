// The texts of the sign-in, registration and callback pages.

export const SIGN_IN_TIMEOUT_MS = 20_000;
export const SIGN_IN_TIMEOUT_MESSAGE = "Timeout al iniciar sesión.";
export const NO_USER_MESSAGE = "No se pudo obtener el usuario autenticado.";
export const SIGN_IN_FAILED_TITLE = "No se pudo iniciar sesión";
export const INVALID_CREDENTIALS = "Credenciales inválidas.";
export const CONNECTION_FAILED = "No se pudo conectar con autenticación. Revisa tu conexión e intenta de nuevo.";
export const SIGN_IN_TOO_SLOW = "El inicio de sesión tardó demasiado. Intenta de nuevo.";

export const WEB_SIGN_IN_OPENED = "Abrimos el login web en el navegador del sistema.";
export const WEB_SIGN_IN_FAILED = "No se pudo abrir el login web desde la app desktop.";

export const ARRIVAL_TOAST_MS = 7000;
export const ARRIVAL_AUTH_FAILED = "No se pudo completar la autenticación. Intenta de nuevo.";
export const ARRIVAL_NETWORK_UNAVAILABLE =
  "No hay conexión disponible para completar el login. Revisa internet y vuelve a intentar.";

/** Written by the callback page for a return that no sign-in of this app started. */
export const UNREQUESTED_RETURN =
  "Ignoramos un regreso de inicio de sesión que no se inició desde esta app. Inicia sesión de nuevo.";

export const WRONG_CREDENTIALS = "Correo o contraseña incorrectos. Revísalos e intenta de nuevo.";
export const EMAIL_NOT_CONFIRMED =
  "Tu correo todavía no está confirmado. Abre el enlace de confirmación que te enviamos e intenta de nuevo.";
export const TOO_MANY_ATTEMPTS = "Demasiados intentos de inicio de sesión. Espera unos minutos e intenta de nuevo.";

/** Shown on the sign-in page when a sign-in stopped for the account's second factor. */
export const SECOND_FACTOR_REQUIRED =
  'Esta cuenta tiene verificación en dos pasos. Para completar el acceso, usa "Abrir login web".';

/** The service's error codes that have a text of their own; other codes keep the service's message. */
const SIGN_IN_ERROR_CODES: Readonly<Record<string, string>> = {
  invalid_credentials: WRONG_CREDENTIALS,
  email_not_confirmed: EMAIL_NOT_CONFIRMED,
  over_request_rate_limit: TOO_MANY_ATTEMPTS,
};

/**
 * The text for a refusal the service names by its code, or for a service that
 * could not be reached (the client library's retryable failure: no answer, or a
 * gateway error on the way); null for anything else.
 */
function knownFailureText(failure: Error): string | null {
  const { code, status } = failure as Error & { code?: unknown; status?: unknown };
  if (typeof code === "string" && Object.prototype.hasOwnProperty.call(SIGN_IN_ERROR_CODES, code)) {
    return SIGN_IN_ERROR_CODES[code];
  }
  if (status === 429) return TOO_MANY_ATTEMPTS;
  if (failure.name === "AuthRetryableFetchError") return CONNECTION_FAILED;
  return null;
}

/** The text of a failed password sign-in, by the rules in their order. */
export function passwordSignInErrorText(failure: unknown): string {
  if (!(failure instanceof Error)) return INVALID_CREDENTIALS;
  const known = knownFailureText(failure);
  if (known !== null) return known;
  const message = failure.message.trim();
  if (message === "") return INVALID_CREDENTIALS;
  if (failure.message === "Failed to fetch" || /network/i.test(failure.message)) return CONNECTION_FAILED;
  if (/timeout/i.test(failure.message)) return SIGN_IN_TOO_SLOW;
  return message;
}

/** The toast text for the `error` query key that a return to the sign-in page carries. */
export function arrivalErrorText(value: string): string {
  if (value === "auth_failed") return ARRIVAL_AUTH_FAILED;
  if (value === "network_unavailable") return ARRIVAL_NETWORK_UNAVAILABLE;
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}
