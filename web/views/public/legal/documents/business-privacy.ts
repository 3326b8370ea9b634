import type { LegalDocumentData } from "../types";
import { MAIL_CONTACT, MAIL_PRIVACY, MAKER, MAKER_SITE, POLICY } from "./links";

const businessPrivacy: LegalDocumentData = {
  title: "Política de Privacidad — Tallyvine Negocios",
  lastUpdated: "7 de mayo de 2026",
  cmsSlug: "tallyvine-business-privacy",
  sections: [
    {
      id: "introduccion",
      title: "1. Introducción",
      blocks: [
        "Esta política describe cómo Tallyvine Negocios trata los datos de los negocios y empresas proveedoras que usan la plataforma, de sus equipos y de los clientes y proveedores que ellos registran.",
        "Complementa los [Términos y Condiciones de Tallyvine Negocios](/tallyvine-business/terms).",
      ],
    },
    {
      id: "responsable",
      title: "2. Responsable del Tratamiento",
      blocks: [
        `${MAKER} (${MAKER_SITE}) es responsable de los datos de las cuentas de los negocios y de sus usuarios. Respecto de los datos de clientes, empleados y proveedores que cada negocio carga, el negocio es el responsable y nosotros actuamos como encargados del tratamiento.`,
        `Contacto de privacidad: ${MAIL_PRIVACY}.`,
      ],
    },
    {
      id: "datos-negocio",
      title: "3. Datos del Negocio",
      blocks: [
        "Nombre comercial y razón social, RNC, dirección de las sucursales, teléfonos, logotipo, horarios, plan contratado y datos de facturación de la suscripción, así como los datos de identificación del titular (nombre, cédula, correo y teléfono).",
      ],
    },
    {
      id: "datos-empleados",
      title: "4. Datos de Empleados y Usuarios del Sistema",
      blocks: [
        "De cada colaborador guardamos su nombre, correo, teléfono, rol, sucursal asignada, turnos de caja y un registro de las acciones relevantes que realiza (ventas, anulaciones, ajustes de inventario).",
        "Si el negocio usa las funciones de nómina, también se registran el salario, los pagos y las deducciones que el negocio introduce. Estos datos solo los ven el titular y los roles autorizados.",
      ],
    },
    {
      id: "datos-clientes",
      title: "5. Datos de Clientes del Negocio (Fiao/Crédito)",
      blocks: [
        "El negocio puede registrar el nombre, teléfono, dirección y cédula de sus clientes, junto con su historial de compras, su límite de crédito, sus compras fiadas y sus abonos.",
        "Estos datos pertenecen al negocio. No se comparten con otros negocios ni se usan para evaluar la solvencia de las personas fuera de la cuenta que los registró.",
      ],
    },
    {
      id: "datos-inventario",
      title: "6. Datos de Inventario y Productos",
      blocks: [
        "Productos, categorías, códigos de barras, costos, precios, existencias, lotes, fechas de vencimiento e imágenes. Son datos comerciales del negocio; los tratamos para prestar el servicio y, de forma agregada y anónima, para mejorar funciones como las sugerencias de reposición.",
      ],
    },
    {
      id: "datos-transaccionales",
      title: "7. Datos Transaccionales y Financieros",
      blocks: [
        "Ventas, devoluciones, medios de pago, cierres de caja, facturas, cuentas por cobrar y por pagar y liquidaciones de Payouts.",
        `Los pagos con tarjeta los procesan Stripe y PayPal; nosotros solo recibimos una referencia del pago y los últimos dígitos de la tarjeta (${POLICY.stripe}; ${POLICY.paypal}).`,
      ],
    },
    {
      id: "datos-proveedores",
      title: "8. Datos de Proveedores",
      blocks: [
        "Nombre, contacto, condiciones comerciales, catálogos, pedidos B2B y pagos realizados a cada proveedor. Cuando el proveedor también usa Tallyvine, los pedidos se comparten entre ambas cuentas para que puedan gestionarlos.",
      ],
    },
    {
      id: "datos-apps",
      title: "9. Datos de Apps Vinculadas",
      blocks: [
        "Si el negocio vincula Tallyvine, Dropvine, Shelfvine o Tillvine, intercambiamos con ellas los datos necesarios: el catálogo y los pedidos con la app de clientes, las direcciones de entrega con la de repartidores, el inventario con Shelfvine y los pedidos con Tillvine.",
        "Las políticas de cada app describen cómo tratan los datos de sus propios usuarios; por ejemplo, la [Política de Privacidad de Dropvine](/tallyvine-delivery/privacy).",
      ],
    },
    {
      id: "datos-automaticos",
      title: "10. Datos Recopilados Automáticamente",
      blocks: [
        "Dirección IP, tipo de dispositivo y navegador, versión de la aplicación de escritorio, páginas visitadas en el panel, registros de errores y métricas de rendimiento.",
        `Los informes de errores se envían a Sentry (${POLICY.sentry}). Las cookies que usamos se describen en la [Política de Cookies](/cookies).`,
      ],
    },
    {
      id: "uso-informacion",
      title: "11. Cómo Usamos la Información",
      blocks: [
        {
          ul: [
            "prestar las funciones contratadas y sincronizar los datos entre dispositivos y sucursales;",
            "gestionar la suscripción, la facturación y el soporte;",
            "proteger las cuentas frente a accesos indebidos y fraudes;",
            "enviar avisos operativos (cobros, límites del plan, actualizaciones);",
            "medir el uso de forma agregada para mejorar la plataforma.",
          ],
        },
      ],
    },
    {
      id: "base-legal",
      title: "12. Base Legal del Tratamiento",
      blocks: [
        "Tratamos los datos conforme a la Ley 172-13 para ejecutar el contrato con el negocio, cumplir obligaciones legales y fiscales, atender nuestro interés legítimo en la seguridad y mejora del servicio y, cuando corresponde, con el consentimiento de las personas.",
      ],
    },
    {
      id: "terceros",
      title: "13. Compartición de Datos con Terceros",
      blocks: [
        `Usamos proveedores que tratan datos por nuestra cuenta y bajo contrato: Supabase para la base de datos y la autenticación (${POLICY.supabase}), Stripe y PayPal para los pagos, Google y Apple para el inicio de sesión (${POLICY.google}; ${POLICY.apple}) y Sentry para el diagnóstico de errores.`,
        "No vendemos datos. Solo los revelamos a autoridades cuando la ley lo exige.",
      ],
    },
    {
      id: "seguridad",
      title: "14. Seguridad de los Datos",
      blocks: [
        "Aplicamos cifrado en tránsito y en reposo, aislamiento de los datos de cada negocio mediante políticas de acceso a nivel de fila, verificación en dos pasos para los usuarios, copias de seguridad diarias y revisión de los accesos del personal.",
      ],
    },
    {
      id: "retencion",
      title: "15. Retención de Datos",
      blocks: [
        "Conservamos los datos mientras la cuenta del negocio esté activa y durante 30 días después de su cierre para permitir la exportación. Los registros de facturación se conservan el tiempo que exige la ley. El detalle está en [Eliminación de Datos](/tallyvine-business/data-deletion).",
      ],
    },
    {
      id: "derechos",
      title: "16. Sus Derechos de Privacidad",
      blocks: [
        `Los titulares y colaboradores pueden acceder a sus datos, rectificarlos, pedir su eliminación, oponerse a ciertos usos y solicitar una copia exportable escribiendo a ${MAIL_PRIVACY}.`,
        "Los clientes y proveedores registrados por un negocio deben dirigirse primero a ese negocio, que es el responsable de sus datos; le ayudaremos a atender la solicitud.",
      ],
    },
    {
      id: "cambios",
      title: "17. Cambios a esta Política",
      blocks: [
        "Avisaremos en el panel y por correo al titular de cualquier cambio relevante con al menos 15 días de antelación. La fecha de la versión vigente figura al inicio de esta página.",
      ],
    },
    {
      id: "contacto",
      title: "18. Contacto",
      blocks: [`Privacidad: ${MAIL_PRIVACY}. Soporte general: ${MAIL_CONTACT}.`],
    },
  ],
};

export default businessPrivacy;
