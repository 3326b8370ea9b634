import type { LegalDocumentData } from "../types";
import { MAIL_CONTACT, MAIL_PRIVACY } from "./links";

const businessDataDeletion: LegalDocumentData = {
  title: "Eliminación de Datos — Tallyvine Negocios",
  lastUpdated: "11 de mayo de 2026",
  cmsSlug: "tallyvine-business-data-deletion",
  sections: [
    {
      id: "introduccion",
      title: "1. Introducción",
      blocks: [
        "El titular de un negocio puede solicitar la eliminación de la cuenta del negocio y de todos sus datos. Los colaboradores pueden pedir la eliminación de su propia cuenta de usuario. Esta página explica el procedimiento y sus efectos, conforme a la [Política de Privacidad](/tallyvine-business/privacy).",
      ],
    },
    {
      id: "como-solicitar",
      title: "2. Cómo Solicitar la Eliminación",
      blocks: [
        {
          ol: [
            "Inicie sesión como titular y abra **Configuración › Mi Negocio › Eliminar negocio**.",
            "Descargue la exportación de sus datos si desea conservarlos.",
            "Confirme la solicitud con su contraseña y el código de verificación en dos pasos.",
          ],
        },
        `Si no puede acceder a la cuenta, escriba a ${MAIL_PRIVACY} desde el correo del titular indicando el nombre comercial y el RNC del negocio.`,
      ],
    },
    {
      id: "requisito-previo",
      title: "3. Requisito Previo",
      blocks: [
        "Antes de eliminar el negocio es necesario cancelar la suscripción de pago, cerrar los turnos de caja abiertos, esperar a que se sincronicen las ventas registradas sin conexión y resolver los pedidos en curso con clientes y proveedores. Si hay Payouts pendientes de liquidar, se completan antes de la eliminación.",
      ],
    },
    {
      id: "datos-eliminados",
      title: "4. Datos que se Eliminan",
      blocks: [
        {
          ul: [
            "el perfil del negocio, sus sucursales y su configuración;",
            "el catálogo de productos, el inventario y las imágenes;",
            "los clientes, sus saldos de fiao y su historial;",
            "los proveedores, pedidos B2B y cuentas por pagar;",
            "las cuentas de los colaboradores que solo pertenezcan a ese negocio;",
            "los reportes, automatizaciones y configuraciones del equipo.",
          ],
        },
      ],
    },
    {
      id: "datos-retenidos",
      title: "5. Datos que se Retienen",
      blocks: [
        "Conservamos, bloqueadas y sin otro uso, las facturas de la suscripción y los registros de pagos durante el plazo que exigen las normas fiscales, así como la información necesaria para atender reclamaciones o requerimientos legales en curso. Las métricas agregadas y anónimas no permiten identificar al negocio y no se eliminan.",
      ],
    },
    {
      id: "apps-vinculadas",
      title: "6. Impacto en Apps Vinculadas",
      blocks: [
        "Al eliminar el negocio, su tienda deja de aparecer en la app de clientes Tallyvine, se desvinculan Dropvine, Shelfvine y Tillvine, y los dispositivos vinculados pierden el acceso. Los clientes conservan su propia cuenta, pero dejan de ver el historial de compras en ese negocio.",
      ],
    },
    {
      id: "plazo",
      title: "7. Plazo de Eliminación",
      blocks: [
        "La cuenta queda desactivada de inmediato y puede reactivarse durante 30 días. Pasado ese plazo los datos se eliminan de forma definitiva, y de las copias de seguridad en un máximo de 90 días.",
      ],
    },
    {
      id: "consecuencias",
      title: "8. Consecuencias de la Eliminación",
      blocks: [
        "La eliminación es irreversible después del periodo de gracia: no será posible recuperar ventas, inventario ni cuentas de clientes. Las deudas de fiao registradas no se extinguen por eliminar los datos; le recomendamos exportar los saldos antes de solicitarla.",
      ],
    },
    {
      id: "contacto",
      title: "9. Contacto",
      blocks: [`Solicitudes de eliminación: ${MAIL_PRIVACY}. Otras consultas: ${MAIL_CONTACT}.`],
    },
  ],
};

export default businessDataDeletion;
