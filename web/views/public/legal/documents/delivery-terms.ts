import type { LegalDocumentData } from "../types";
import { MAIL_CONTACT, MAIL_LEGAL, MAKER, MAKER_SITE } from "./links";

const deliveryTerms: LegalDocumentData = {
  title: "Términos y Condiciones — Dropvine",
  lastUpdated: "11 de marzo de 2026",
  sections: [
    {
      id: "aceptacion",
      title: "1. Aceptación de los Términos",
      blocks: [
        `Estos términos regulan el uso de Dropvine, la aplicación para repartidores del ecosistema Tallyvine, desarrollada por ${MAKER} (${MAKER_SITE}). Al registrarse como repartidor usted los acepta, junto con la [Política de Privacidad de Dropvine](/tallyvine-delivery/privacy).`,
      ],
    },
    {
      id: "definiciones",
      title: "2. Definiciones",
      blocks: [
        {
          ul: [
            "**Repartidor**: la persona registrada en Dropvine para realizar entregas.",
            "**Negocio**: el comercio que usa Tallyvine Negocios y solicita entregas.",
            "**Cliente**: la persona que recibe el pedido.",
            "**Entrega**: el encargo de recoger un pedido en un negocio y llevarlo al cliente.",
            "**Ganancias**: los importes que corresponden al repartidor por las entregas completadas.",
          ],
        },
      ],
    },
    {
      id: "descripcion-servicio",
      title: "3. Descripción del Servicio",
      blocks: [
        "Dropvine pone en contacto a repartidores con negocios que necesitan entregar pedidos. La aplicación ofrece las entregas disponibles, muestra la ruta, permite comunicarse con el negocio y el cliente y registra las ganancias.",
        "Dropvine es una herramienta tecnológica: no es empleador de los repartidores ni transportista.",
      ],
    },
    {
      id: "elegibilidad",
      title: "4. Elegibilidad",
      blocks: [
        "Para ser repartidor debe ser mayor de 18 años, tener permiso para trabajar en la República Dominicana, contar con un teléfono inteligente con datos móviles y, si usa un vehículo de motor, tener licencia de conducir vigente y seguro obligatorio.",
      ],
    },
    {
      id: "registro-verificacion",
      title: "5. Registro y Verificación",
      blocks: [
        "El registro incluye una verificación de identidad y de los documentos indicados en la sección [6. Documentos Requeridos](#documentos-requeridos). Podemos rechazar o suspender un registro si los datos no coinciden o si la verificación no se completa.",
        "La cuenta es personal: no puede prestarla ni permitir que otra persona haga entregas en su nombre.",
      ],
    },
    {
      id: "documentos-requeridos",
      title: "6. Documentos Requeridos",
      blocks: [
        {
          ul: [
            "cédula de identidad o pasaporte vigente;",
            "una fotografía reciente del rostro para verificar la identidad;",
            "licencia de conducir, matrícula y seguro del vehículo, si aplica;",
            "certificado de no antecedentes penales, cuando el negocio o la zona lo exija.",
          ],
        },
        "Debe mantener los documentos vigentes y actualizarlos en la aplicación antes de su vencimiento.",
      ],
    },
    {
      id: "tipos-vehiculo",
      title: "7. Tipos de Vehículo y Restricciones",
      blocks: [
        "Se admiten entregas a pie, en bicicleta, en motocicleta y en automóvil. Cada tipo de vehículo tiene un radio y un peso máximos de entrega, que la aplicación aplica al ofrecerle pedidos.",
        "Es obligatorio usar casco en motocicleta y bicicleta y respetar las normas de tránsito. No está permitido transportar pasajeros durante una entrega.",
      ],
    },
    {
      id: "relacion-negocios",
      title: "8. Relación con Negocios",
      blocks: [
        "El repartidor presta sus servicios de forma independiente, puede aceptar o rechazar entregas y decide su horario. Nada en estos términos crea una relación laboral con Tallyvine ni con los negocios, salvo que el negocio lo contrate directamente como parte de su equipo.",
      ],
    },
    {
      id: "entregas-responsabilidades",
      title: "9. Entregas y Responsabilidades",
      blocks: [
        "Al aceptar una entrega, usted se compromete a recoger el pedido en el tiempo indicado, transportarlo con cuidado, mantenerlo cerrado y entregarlo al cliente o a la persona que este designe.",
        "Si no puede completar una entrega, avise de inmediato desde la aplicación. Las entregas abandonadas sin aviso pueden dar lugar a la suspensión de la cuenta.",
      ],
    },
    {
      id: "manejo-efectivo",
      title: "10. Manejo de Efectivo",
      blocks: [
        "En los pedidos pagados en efectivo, el repartidor cobra al cliente el importe que indica la aplicación y lo liquida con el negocio al final del turno o según lo acordado. La aplicación registra los cobros y el saldo pendiente de liquidar.",
        "No cobre importes distintos a los indicados. Las diferencias no justificadas se descuentan de las ganancias.",
      ],
    },
    {
      id: "ganancias-pagos",
      title: "11. Ganancias y Pagos",
      blocks: [
        "Las ganancias de cada entrega se muestran antes de aceptarla e incluyen la tarifa base, la distancia y las propinas. Se pagan semanalmente mediante transferencia a la cuenta bancaria registrada.",
        "El repartidor es responsable de declarar sus ingresos y cumplir sus obligaciones fiscales.",
      ],
    },
    {
      id: "ubicacion-rastreo",
      title: "12. Ubicación y Rastreo GPS",
      blocks: [
        "Mientras está conectado y durante las entregas, la aplicación usa la ubicación de su teléfono para ofrecerle pedidos cercanos, calcular rutas y mostrar al negocio y al cliente el avance del pedido.",
        "Puede consultar cómo tratamos esos datos en la sección [Ubicación en Tiempo Real](/tallyvine-delivery/privacy#ubicacion-tiempo-real) de la Política de Privacidad. Al desconectarse, la aplicación deja de compartir su ubicación.",
      ],
    },
    {
      id: "uso-aceptable",
      title: "13. Uso Aceptable",
      blocks: [
        "No se permite manipular la ubicación del teléfono, aceptar entregas sin intención de completarlas, abrir o consumir los pedidos, tratar de forma irrespetuosa a clientes o negocios, ni usar los datos de contacto de los clientes para fines distintos de la entrega.",
      ],
    },
    {
      id: "suspension-terminacion",
      title: "14. Suspensión y Terminación",
      blocks: [
        "Podemos suspender la cuenta por incumplir estos términos, por quejas reiteradas, por documentos vencidos o por motivos de seguridad. Le informaremos del motivo y podrá presentar sus alegaciones.",
        "Usted puede dar de baja su cuenta en cualquier momento siguiendo el proceso de [Eliminación de Datos](/tallyvine-delivery/data-deletion), una vez liquidados los cobros en efectivo pendientes.",
      ],
    },
    {
      id: "propiedad-intelectual",
      title: "15. Propiedad Intelectual",
      blocks: [
        `Dropvine, Tallyvine y sus marcas, diseños y software pertenecen a ${MAKER}. Se le concede una licencia personal e intransferible para usar la aplicación mientras su cuenta esté activa.`,
      ],
    },
    {
      id: "responsabilidad",
      title: "16. Limitación de Responsabilidad",
      blocks: [
        "Dropvine no responde por accidentes, multas o daños sufridos o causados por el repartidor durante las entregas, que son responsabilidad de quien conduce el vehículo y de sus seguros. Tampoco garantiza un número mínimo de entregas o de ganancias.",
      ],
    },
    {
      id: "ley-aplicable",
      title: "17. Ley Aplicable",
      blocks: [
        "Estos términos se rigen por las leyes de la República Dominicana, y las controversias se someterán a los tribunales de Santo Domingo.",
      ],
    },
    {
      id: "modificaciones",
      title: "18. Modificaciones",
      blocks: [
        "Le avisaremos en la aplicación de cualquier cambio de estos términos, y de las tarifas, con al menos 15 días de antelación.",
      ],
    },
    {
      id: "contacto",
      title: "19. Contacto",
      blocks: [`Asuntos legales: ${MAIL_LEGAL}. Soporte a repartidores: ${MAIL_CONTACT}.`],
    },
  ],
};

export default deliveryTerms;
