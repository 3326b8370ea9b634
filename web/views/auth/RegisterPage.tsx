// The local registration page. Its frame and texts are rendered when the bundle is
// exported; only the OAuth buttons run in the page, and the providers' marks on
// them are drawn here.
import { AuthDesktopShell } from "./AuthDesktopShell";
import { AppleMark, GoogleMark } from "./brand-marks";
import { ArrowLeftIcon, ExternalLinkIcon } from "./icons";
import motionStyles from "./motion.module.css";
import { OAuthButton } from "./OAuthButton";
import { webRegisterUrl } from "./oauth";

/** The supplier registration goes on to the supplier form; resolved against the local app origin when pressed. */
const SUPPLIER_RETURN = "/auth/callback?next=%2Fregister%2Fsupplier%3Ffrom%3Doauth";

/** The local registration page. */
export default function RegisterPage() {
  return (
    <AuthDesktopShell
      variant="business"
      title="Crear cuenta"
      subtitle="Registra tu cuenta OAuth desde la app desktop para que el callback vuelva al bundle local."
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
          <h2 className="mt-4 text-2xl font-bold">Registrarse</h2>
          <p className="mt-1 text-sm text-muted-foreground">
            Elige el tipo de cuenta y completa la autenticación en el navegador seguro del sistema.
          </p>

          <section aria-labelledby="register-business" className="mt-6 rounded-xl border border-border p-4">
            <h3 id="register-business" className="font-semibold">
              Negocio
            </h3>
            <p className="mb-3 text-sm text-muted-foreground">Colmados, tiendas y comercios.</p>
            <div className="grid gap-3">
              <OAuthButton provider="google" mark={<GoogleMark />} label="Registrar negocio con Google" />
              <OAuthButton provider="apple" mark={<AppleMark />} label="Registrar negocio con Apple" />
            </div>
          </section>

          <section aria-labelledby="register-supplier" className="mt-4 rounded-xl border border-info/30 bg-info/5 p-4">
            <h3 id="register-supplier" className="font-semibold">
              Proveedor
            </h3>
            <p className="mb-3 text-sm text-muted-foreground">Distribuidores, mayoristas y suplidores.</p>
            <SupplierButtons />
          </section>

          <div className="mt-6 rounded-xl border border-border bg-muted/40 p-4">
            <p className="text-sm text-muted-foreground">
              Para crear una cuenta con correo y contraseña, abre el registro web.
            </p>
            <a
              href={webRegisterUrl()}
              className="mt-3 inline-flex items-center gap-2 text-sm font-semibold text-primary hover:underline"
            >
              <ExternalLinkIcon className="h-4 w-4" />
              Abrir registro web
            </a>
          </div>

          <div className="mt-6 border-t border-border pt-4 text-center text-sm text-muted-foreground">
            ¿Ya tienes una cuenta?{" "}
            <a href="/login/" className="font-semibold text-primary hover:underline">
              Iniciar sesión
            </a>
          </div>
        </div>
      </div>
    </AuthDesktopShell>
  );
}

function SupplierButtons() {
  return (
    <div className="grid gap-3">
      <OAuthButton
        provider="google"
        mark={<GoogleMark />}
        label="Registrar proveedor con Google"
        returnTo={SUPPLIER_RETURN}
      />
      <OAuthButton
        provider="apple"
        mark={<AppleMark />}
        label="Registrar proveedor con Apple"
        returnTo={SUPPLIER_RETURN}
      />
    </div>
  );
}
