import type { LegalDocumentData } from "../types";
import { MAIL_CONTACT, MAIL_PRIVACY } from "./links";

const tallyvineDataDeletion: LegalDocumentData = {
  title: "Eliminación de Datos — Tallyvine",
  lastUpdated: "12 de marzo de 2026",
  cmsSlug: "tallyvine-data-deletion",
  sections: [
    {
      id: "introduccion",
      title: "1. Introducción",
      blocks: [
        "Usted puede pedir en cualquier momento que eliminemos su cuenta de cliente de Tallyvine y los datos personales asociados. Esta página explica cómo hacerlo, qué se borra, qué se conserva y cuánto tarda el proceso.",
        "Lo que aquí se describe completa la [Política de Privacidad](/tallyvine/privacy).",
      ],
    },
    {
      id: "como-solicitar",
      title: "2. Cómo Solicitar la Eliminación",
      blocks: [
        "Tiene dos formas de hacerlo:",
        {
          ol: [
            "Desde la aplicación: abra **Perfil › Configuración › Eliminar cuenta**, confirme con su contraseña y siga las instrucciones.",
            `Por correo: escriba a ${MAIL_PRIVACY} desde el correo con el que se registró, con el asunto «Eliminar mi cuenta». Para proteger su cuenta, le pediremos confirmar la solicitud.`,
          ],
        },
        "Antes de enviar la solicitud, asegúrese de no tener pedidos en curso ni saldos pendientes de fiao con ningún negocio.",
      ],
    },
    {
      id: "datos-eliminados",
      title: "3. Datos que se Eliminan",
      blocks: [
        {
          ul: [
            "su perfil: nombre, correo, teléfono y foto;",
            "sus direcciones de entrega guardadas;",
            "sus preferencias, favoritos y listas de compra;",
            "su saldo de Puntos Tallyvine, que se pierde sin compensación;",
            "los permisos y datos de ubicación y notificaciones;",
            "las sesiones abiertas en todos sus dispositivos.",
          ],
        },
      ],
    },
    {
      id: "datos-retenidos",
      title: "4. Datos que se Retienen",
      blocks: [
        "Por obligación legal o para proteger derechos de terceros, conservamos algunos datos durante el tiempo estrictamente necesario:",
        {
          ul: [
            "los comprobantes de compra y pago, durante el plazo que exige la normativa fiscal;",
            "el registro de las compras a crédito mientras exista una deuda pendiente con un negocio;",
            "la información de reclamaciones abiertas, hasta que se resuelvan.",
          ],
        },
        "Estos datos se guardan bloqueados, sin usarse para ningún otro fin, y se borran al terminar el plazo. Las reseñas que haya publicado se conservan de forma anónima.",
      ],
    },
    {
      id: "plazo",
      title: "5. Plazo de Eliminación",
      blocks: [
        "Confirmamos la recepción de su solicitud en un máximo de 48 horas. Durante los 30 días siguientes su cuenta queda desactivada y puede recuperarla iniciando sesión; pasado ese plazo, la eliminación es definitiva.",
        "Las copias de seguridad se renuevan periódicamente: sus datos desaparecen de ellas en un máximo de 90 días.",
      ],
    },
    {
      id: "consecuencias",
      title: "6. Consecuencias de la Eliminación",
      blocks: [
        "La eliminación no se puede deshacer después del periodo de gracia. No podrá consultar su historial de pedidos ni recuperar sus puntos, y si vuelve a registrarse con el mismo correo empezará con una cuenta nueva.",
        "Las deudas de fiao que tenga con un negocio no se cancelan al eliminar la cuenta: siguen siendo un acuerdo entre usted y ese negocio.",
      ],
    },
    {
      id: "contacto",
      title: "7. Contacto",
      blocks: [
        `Si tiene dudas sobre la eliminación de sus datos, escriba a ${MAIL_PRIVACY}. Para otras consultas, a ${MAIL_CONTACT}.`,
      ],
    },
  ],
};

export default tallyvineDataDeletion;
