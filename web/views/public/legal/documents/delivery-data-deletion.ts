import type { LegalDocumentData } from "../types";
import { MAIL_CONTACT, MAIL_PRIVACY } from "./links";

const deliveryDataDeletion: LegalDocumentData = {
  title: "Eliminación de Datos — Dropvine",
  lastUpdated: "11 de marzo de 2026",
  sections: [
    {
      id: "introduccion",
      title: "1. Introducción",
      blocks: [
        "Como repartidor, puede pedir que eliminemos su cuenta de Dropvine y sus datos. Aquí se explica cómo, conforme a la [Política de Privacidad de Dropvine](/tallyvine-delivery/privacy).",
      ],
    },
    {
      id: "como-solicitar",
      title: "2. Cómo Solicitar la Eliminación",
      blocks: [
        {
          ol: [
            "En la aplicación, abra **Perfil › Cuenta › Eliminar cuenta** y confirme.",
            `O escriba a ${MAIL_PRIVACY} desde el correo de su cuenta con el asunto «Eliminar cuenta de repartidor».`,
          ],
        },
      ],
    },
    {
      id: "requisito-previo",
      title: "3. Requisito Previo",
      blocks: [
        "No puede tener entregas en curso ni efectivo pendiente de liquidar con ningún negocio. Las ganancias pendientes se pagan en el siguiente ciclo semanal antes de cerrar la cuenta.",
      ],
    },
    {
      id: "datos-eliminados",
      title: "4. Datos que se Eliminan",
      blocks: [
        {
          ul: [
            "perfil, fotografía y datos de contacto;",
            "documentos de identidad y del vehículo;",
            "datos de la cuenta bancaria;",
            "historial de ubicación asociado a su cuenta.",
          ],
        },
      ],
    },
    {
      id: "datos-retenidos",
      title: "5. Datos que se Retienen",
      blocks: [
        "Conservamos los registros de pagos y de cobros en efectivo durante el plazo que exige la ley, y la información de incidencias abiertas hasta su cierre. El historial de entregas se conserva de forma anónima.",
      ],
    },
    {
      id: "plazo",
      title: "6. Plazo de Eliminación",
      blocks: [
        "La cuenta se desactiva de inmediato y los datos se eliminan en 30 días; de las copias de seguridad, en un máximo de 90 días.",
      ],
    },
    {
      id: "consecuencias",
      title: "7. Consecuencias de la Eliminación",
      blocks: [
        "No podrá recibir entregas ni consultar su historial de ganancias. Si quiere volver a repartir, deberá registrarse y verificarse de nuevo.",
      ],
    },
    {
      id: "contacto",
      title: "8. Contacto",
      blocks: [`Solicitudes: ${MAIL_PRIVACY}. Otras consultas: ${MAIL_CONTACT}.`],
    },
  ],
};

export default deliveryDataDeletion;
