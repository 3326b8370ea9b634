// The local sign-in page. Its frame and texts are rendered when the bundle is
// exported; only the forms and buttons in the middle of the card run in the page.
import Link from "next/link";
import { AuthDesktopShell } from "./AuthDesktopShell";
import { ArrowLeftIcon, ArrowRightIcon } from "./icons";
import { LoginForms } from "./LoginForms";
import motionStyles from "./motion.module.css";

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
          <Link href="/app-entry" className="inline-flex items-center gap-1 text-sm text-muted-foreground hover:text-foreground">
            <ArrowLeftIcon className="h-4 w-4" />
            Volver
          </Link>
          <h2 className="mt-4 text-2xl font-bold">Iniciar sesión</h2>
          <p className="mt-1 text-sm text-muted-foreground">
            Usa Google o Apple para completar el acceso en el navegador seguro del sistema.
          </p>

          <LoginForms />

          <div className="mt-6 border-t border-border pt-4 text-center text-sm text-muted-foreground">
            ¿No tienes una cuenta?{" "}
            <Link href="/register" className="inline-flex items-center gap-1 font-semibold text-primary hover:underline">
              Regístrate ahora
              <ArrowRightIcon className="h-4 w-4" />
            </Link>
          </div>
        </div>
      </div>
    </AuthDesktopShell>
  );
}
