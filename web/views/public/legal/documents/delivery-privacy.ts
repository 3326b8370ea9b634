import type { LegalDocumentData } from "../types";
import { MAIL_CONTACT, MAIL_PRIVACY, MAKER, POLICY } from "./links";

const deliveryPrivacy: LegalDocumentData = {
  title: "Política de Privacidad — Dropvine",
  lastUpdated: "11 de marzo de 2026",
  sections: [
    {
      id: "introduccion",
      title: "1. Introducción",
      blocks: [
        "Esta política explica cómo Dropvine trata los datos de las personas que se registran como repartidores. Forma parte de los [Términos y Condiciones de Dropvine](/tallyvine-delivery/terms).",
      ],
    },
    {
      id: "responsable",
      title: "2. Responsable del Tratamiento",
      blocks: [`El responsable es ${MAKER}. Para asuntos de privacidad escriba a ${MAIL_PRIVACY}.`],
    },
    {
      id: "informacion-recopilada",
      title: "3. Información que Recopilamos",
      blocks: [
        {
          ul: [
            "nombre, teléfono, correo, fecha de nacimiento y fotografía;",
            "datos del vehículo y de la cuenta bancaria para los pagos;",
            "historial de entregas, cobros en efectivo, ganancias y valoraciones;",
            "datos del dispositivo y registros de uso de la aplicación.",
          ],
        },
      ],
    },
    {
      id: "documentos-identidad",
      title: "4. Documentos de Identidad",
      blocks: [
        "Las imágenes de la cédula, la licencia y los demás documentos se usan solo para verificar su identidad y su habilitación para conducir. Se guardan cifradas, con acceso limitado al equipo de verificación, y no se comparten con los negocios ni con los clientes.",
      ],
    },
    {
      id: "ubicacion-tiempo-real",
      title: "5. Ubicación en Tiempo Real",
      blocks: [
        "Mientras usted está conectado, la aplicación obtiene la ubicación del teléfono, también en segundo plano, para asignar entregas cercanas y mostrar el recorrido al negocio y al cliente del pedido en curso.",
        {
          ul: [
            "El cliente solo ve su ubicación durante su propia entrega.",
            "Al desconectarse dejamos de recoger su ubicación.",
            "Los recorridos se guardan 90 días para resolver reclamaciones y después se anonimizan.",
          ],
        },
      ],
    },
    {
      id: "uso-informacion",
      title: "6. Cómo Usamos la Información",
      blocks: [
        "Usamos sus datos para verificar su identidad, ofrecerle entregas, guiar las rutas, calcular y pagar sus ganancias, registrar los cobros en efectivo, atender incidencias y mantener la seguridad de clientes y repartidores.",
      ],
    },
    {
      id: "base-legal",
      title: "7. Base Legal del Tratamiento",
      blocks: [
        "Tratamos sus datos conforme a la Ley 172-13 para ejecutar el contrato de uso de la aplicación, cumplir obligaciones legales, proteger la seguridad de las entregas (interés legítimo) y, para la ubicación en segundo plano, con su consentimiento, que puede retirar desde los ajustes del teléfono.",
      ],
    },
    {
      id: "terceros",
      title: "8. Compartición de Datos con Terceros",
      blocks: [
        "Compartimos su nombre, foto, vehículo y ubicación con el negocio y el cliente de cada entrega. Los proveedores de infraestructura y de mapas tratan datos por nuestra cuenta:",
        {
          ul: [
            `Supabase, para la base de datos (${POLICY.supabase});`,
            `Google, para mapas y rutas (${POLICY.google});`,
            `Sentry, para informes de errores (${POLICY.sentry}).`,
          ],
        },
      ],
    },
    {
      id: "seguridad",
      title: "9. Seguridad de los Datos",
      blocks: [
        "Ciframos los datos en tránsito y en reposo, limitamos el acceso a los documentos de identidad y registramos cada consulta que se hace sobre ellos.",
      ],
    },
    {
      id: "retencion",
      title: "10. Retención de Datos",
      blocks: [
        "Conservamos sus datos mientras la cuenta esté activa. Tras la baja, los documentos de identidad se eliminan en 30 días y los registros de pagos se conservan el tiempo que exige la ley. Vea [Eliminación de Datos](/tallyvine-delivery/data-deletion).",
      ],
    },
    {
      id: "derechos",
      title: "11. Sus Derechos de Privacidad",
      blocks: [
        `Puede acceder a sus datos, corregirlos, pedir su eliminación u oponerse a ciertos usos escribiendo a ${MAIL_PRIVACY}. Respondemos en un máximo de 10 días hábiles.`,
      ],
    },
    {
      id: "menores",
      title: "12. Privacidad de Menores",
      blocks: [
        "Dropvine es solo para mayores de 18 años. Si detectamos la cuenta de un menor, la cerramos y eliminamos sus datos.",
      ],
    },
    {
      id: "cambios",
      title: "13. Cambios a esta Política",
      blocks: ["Le avisaremos en la aplicación de los cambios importantes antes de que entren en vigor."],
    },
    {
      id: "contacto",
      title: "14. Contacto",
      blocks: [`Privacidad: ${MAIL_PRIVACY}. Soporte a repartidores: ${MAIL_CONTACT}.`],
    },
  ],
};

export default deliveryPrivacy;
