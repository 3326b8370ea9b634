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

/** The text of a failed password sign-in, by the rules in their order. */
export function passwordSignInErrorText(failure: unknown): string {
  if (!(failure instanceof Error)) return INVALID_CREDENTIALS;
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
