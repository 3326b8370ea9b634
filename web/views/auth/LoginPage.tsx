// The local sign-in page. Its frame, texts, fields and pictures are rendered when
// the bundle is exported; only the submission and the buttons in the middle of the
// card run in the page.
import { AppleMark, GoogleMark } from "./brand-marks";
import { AuthDesktopShell } from "./AuthDesktopShell";
import { ArrowLeftIcon, ArrowRightIcon, ExternalLinkIcon, LockIcon, MailIcon } from "./icons";
import { LoginForms } from "./LoginForms";
import motionStyles from "./motion.module.css";

const INPUT_CLASS =
  "h-11 w-full rounded-lg border border-input bg-background pl-10 pr-3 text-sm outline-none transition-colors " +
  "placeholder:text-muted-foreground focus:border-primary focus:ring-2 focus:ring-primary/30";

/** The e-mail and password fields of the password form. */
function PasswordFields() {
  return (
    <>
      <div className="space-y-2">
        <label htmlFor="login-email" className="text-sm font-medium">
          Correo Electrónico
        </label>
        <div className="relative">
          <MailIcon className="absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
          <input
            id="login-email"
            name="email"
            type="email"
            required
            autoComplete="email"
            placeholder="tu@negocio.com"
            className={INPUT_CLASS}
          />
        </div>
      </div>
      <div className="space-y-2">
        <div className="flex items-center justify-between">
          <label htmlFor="login-password" className="text-sm font-medium">
            Contraseña
          </label>
          <a href="/forgot-password" className="text-xs font-medium text-primary hover:underline">
            ¿Olvidaste tu contraseña?
          </a>
        </div>
        <div className="relative">
          <LockIcon className="absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
          <input
            id="login-password"
            name="password"
            type="password"
            required
            autoComplete="current-password"
            placeholder="••••••••"
            className={INPUT_CLASS}
          />
        </div>
      </div>
    </>
  );
}

/** The local sign-in page. */
export default function LoginPage() {
  return (
    <AuthDesktopShell
      variant="business"
      title="Acceso operativo"
      subtitle="Inicia OAuth desde la app desktop para mantener la sesión segura dentro de Tallyvine."
    >
      <div className="flex flex-1 items-center justify-center">
        <div
          className={`${motionStyles.card} w-full max-w-[32rem] rounded-2xl border border-border bg-card p-6 shadow-xl sm:p-8`}
        >
          <a
            href="/app-entry/"
            className="inline-flex items-center gap-1 text-sm text-muted-foreground hover:text-foreground"
          >
            <ArrowLeftIcon className="h-4 w-4" />
            Volver
          </a>
          <h2 className="mt-4 text-2xl font-bold">Iniciar sesión</h2>
          <p className="mt-1 text-sm text-muted-foreground">
            Usa Google o Apple para completar el acceso en el navegador seguro del sistema.
          </p>

          <LoginForms
            fields={<PasswordFields />}
            googleMark={<GoogleMark />}
            appleMark={<AppleMark />}
            webSignInIcon={<ExternalLinkIcon className="h-4 w-4" />}
            messageClassName={motionStyles.expand}
          />

          <div className="mt-6 border-t border-border pt-4 text-center text-sm text-muted-foreground">
            ¿No tienes una cuenta?{" "}
            <a href="/register/" className="inline-flex items-center gap-1 font-semibold text-primary hover:underline">
              Regístrate ahora
              <ArrowRightIcon className="h-4 w-4" />
            </a>
          </div>
        </div>
      </div>
    </AuthDesktopShell>
  );
}
