import type { LegalDocumentData } from "../types";
import { MAIL_CONTACT, MAIL_PRIVACY, MAKER, MAKER_SITE, POLICY } from "./links";

const tallyvinePrivacy: LegalDocumentData = {
  title: "Política de Privacidad — Tallyvine",
  lastUpdated: "11 de marzo de 2026",
  cmsSlug: "tallyvine-privacy",
  sections: [
    {
      id: "introduccion",
      title: "1. Introducción",
      blocks: [
        "Esta política explica qué datos personales recopila la aplicación Tallyvine para clientes, para qué los usamos, con quién los compartimos y qué derechos tiene usted sobre ellos.",
        "La aplicamos a todas las personas que usan Tallyvine para comprar en negocios locales. Léala junto con los [Términos y Condiciones](/tallyvine/terms).",
      ],
    },
    {
      id: "responsable",
      title: "2. Responsable del Tratamiento",
      blocks: [
        `El responsable del tratamiento de sus datos es ${MAKER}, desarrollador y operador de Tallyvine (${MAKER_SITE}).`,
        "Cuando usted compra en un negocio, ese negocio también recibe los datos necesarios para preparar y entregar su pedido y los trata como responsable independiente, por ejemplo para llevar su cuenta de fiao.",
        `Para cualquier asunto de privacidad, escriba a ${MAIL_PRIVACY}.`,
      ],
    },
    {
      id: "informacion-recopilada",
      title: "3. Información que Recopilamos",
      blocks: [
        { h3: "Datos que usted nos da" },
        {
          ul: [
            "nombre, correo electrónico, número de teléfono y contraseña;",
            "direcciones de entrega e indicaciones para encontrarlas;",
            "pedidos, reseñas y mensajes que envía a los negocios o a soporte.",
          ],
        },
        { h3: "Datos que se generan al usar la aplicación" },
        {
          ul: [
            "historial de compras, pagos, saldo de fiao y Puntos Tallyvine;",
            "ubicación aproximada, solo si usted la autoriza, para mostrar negocios cercanos;",
            "datos técnicos del dispositivo: modelo, sistema operativo, versión de la aplicación y registros de errores.",
          ],
        },
        "No recopilamos los datos completos de su tarjeta: los gestiona directamente el procesador de pagos.",
      ],
    },
    {
      id: "uso-informacion",
      title: "4. Cómo Usamos la Información",
      blocks: [
        "Usamos sus datos para:",
        {
          ul: [
            "crear y mantener su cuenta y permitirle iniciar sesión de forma segura;",
            "enviar sus pedidos al negocio y coordinar la entrega con el repartidor;",
            "procesar pagos, reembolsos y el registro de compras a crédito;",
            "administrar su saldo de Puntos Tallyvine;",
            "enviarle avisos sobre el estado de sus pedidos y, si lo acepta, novedades y ofertas;",
            "detectar fraudes, corregir errores y mejorar la aplicación.",
          ],
        },
        "No vendemos sus datos personales a terceros.",
      ],
    },
    {
      id: "base-legal",
      title: "5. Base Legal del Tratamiento",
      blocks: [
        "Tratamos sus datos conforme a la Ley 172-13 sobre protección de datos de carácter personal, con las siguientes bases:",
        {
          ul: [
            "**Ejecución del contrato**: para gestionar su cuenta, sus pedidos y sus pagos.",
            "**Consentimiento**: para la ubicación, las notificaciones y las comunicaciones comerciales; puede retirarlo cuando quiera.",
            "**Interés legítimo**: para la seguridad de la plataforma, la prevención del fraude y la mejora del servicio.",
            "**Obligación legal**: para conservar registros fiscales y atender requerimientos de las autoridades.",
          ],
        },
      ],
    },
    {
      id: "terceros",
      title: "6. Compartición de Datos con Terceros",
      blocks: [
        "Compartimos sus datos solo en la medida necesaria:",
        {
          ul: [
            "**Negocios**: su nombre, teléfono, dirección y pedido, para prepararlo y entregarlo.",
            "**Repartidores**: su nombre, dirección y teléfono durante la entrega.",
            `**Infraestructura**: Supabase aloja la base de datos y la autenticación (${POLICY.supabase}).`,
            `**Pagos**: Stripe y PayPal procesan los pagos con tarjeta (${POLICY.stripe}; ${POLICY.paypal}).`,
            `**Inicio de sesión**: Google y Apple, si usted elige entrar con ellos (${POLICY.google}; ${POLICY.apple}).`,
            `**Diagnóstico**: Sentry recibe informes de errores sin el contenido de sus pedidos (${POLICY.sentry}).`,
          ],
        },
        "También podemos revelar datos cuando lo exija una orden judicial o una autoridad competente.",
      ],
    },
    {
      id: "credito-fiao",
      title: "7. Sistema de Crédito (Fiao)",
      blocks: [
        "Si un negocio le concede crédito, registramos en su nombre las compras a crédito, los abonos, el límite y el saldo pendiente. Esa información solo la ven usted y el negocio que le dio el crédito; otros negocios no tienen acceso a ella.",
        "No elaboramos perfiles de solvencia ni compartimos su historial de fiao con burós de crédito.",
      ],
    },
    {
      id: "seguridad",
      title: "8. Seguridad de los Datos",
      blocks: [
        "Protegemos sus datos con cifrado en tránsito (HTTPS), cifrado de las copias de seguridad, control de acceso por roles y registros de actividad. Las contraseñas se guardan con algoritmos de derivación seguros y nunca en texto legible.",
        "Ningún sistema es completamente invulnerable. Si detectamos una brecha que afecte sus datos, se lo comunicaremos sin demora junto con las medidas adoptadas.",
      ],
    },
    {
      id: "retencion",
      title: "9. Retención de Datos",
      blocks: [
        "Conservamos sus datos mientras su cuenta esté activa. Cuando la elimina, borramos o anonimizamos sus datos personales, salvo los registros de transacciones que la ley obliga a conservar durante un máximo de 10 años.",
        "Los detalles del proceso están en la página de [Eliminación de Datos](/tallyvine/data-deletion).",
      ],
    },
    {
      id: "derechos",
      title: "10. Sus Derechos de Privacidad",
      blocks: [
        "Usted tiene derecho a:",
        {
          ul: [
            "acceder a sus datos y obtener una copia;",
            "rectificar los datos inexactos o incompletos;",
            "solicitar la eliminación de su cuenta y de sus datos;",
            "oponerse al uso de sus datos con fines comerciales;",
            "retirar en cualquier momento los permisos que haya concedido.",
          ],
        },
        `Para ejercerlos, escriba a ${MAIL_PRIVACY} desde el correo de su cuenta. Responderemos en un plazo máximo de 10 días hábiles.`,
      ],
    },
    {
      id: "menores",
      title: "11. Privacidad de Menores",
      blocks: [
        "Tallyvine no está dirigida a menores de 18 años y no recopilamos conscientemente sus datos. Si usted es madre, padre o tutor y cree que un menor nos ha dado datos sin su consentimiento, escríbanos y los eliminaremos.",
      ],
    },
    {
      id: "almacenamiento-local",
      title: "12. Almacenamiento Local",
      blocks: [
        "La aplicación guarda en su dispositivo información necesaria para funcionar: la sesión iniciada, sus preferencias de apariencia y una copia temporal de datos para poder trabajar sin conexión. Estos datos no salen de su dispositivo salvo para sincronizarse con su cuenta.",
        "En la versión web y de escritorio usamos cookies y almacenamiento del navegador con el mismo fin. Los detalles están en la [Política de Cookies](/cookies). Al cerrar sesión se elimina la sesión guardada.",
      ],
    },
    {
      id: "cambios",
      title: "13. Cambios a esta Política",
      blocks: [
        "Podemos actualizar esta política cuando cambie el servicio o la normativa. La fecha de la última actualización figura al principio de la página, y le avisaremos en la aplicación de cualquier cambio importante antes de que entre en vigor.",
      ],
    },
    {
      id: "contacto",
      title: "14. Contacto",
      blocks: [
        `Para preguntas o solicitudes sobre sus datos personales, escriba a ${MAIL_PRIVACY}. Para cualquier otra consulta, a ${MAIL_CONTACT}.`,
        "Si considera que no hemos atendido correctamente su solicitud, puede acudir a la autoridad competente en materia de protección de datos.",
      ],
    },
  ],
};

export default tallyvinePrivacy;
