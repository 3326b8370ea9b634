import type { LegalDocumentData } from "../types";
import { MAIL_CONTACT, MAIL_LEGAL, MAKER, MAKER_SITE, POLICY } from "./links";

const tallyvineTerms: LegalDocumentData = {
  title: "Términos y Condiciones — Tallyvine",
  lastUpdated: "11 de marzo de 2026",
  cmsSlug: "tallyvine-terms",
  sections: [
    {
      id: "aceptacion",
      title: "1. Aceptación de los Términos",
      blocks: [
        `Estos Términos y Condiciones regulan el uso de la aplicación Tallyvine para clientes, que permite comprar en colmados, tiendas y negocios locales registrados en la plataforma. Tallyvine es un producto desarrollado y operado por ${MAKER} (${MAKER_SITE}).`,
        "Al crear una cuenta, iniciar sesión o realizar un pedido, usted confirma que ha leído y acepta estos términos. Si no está de acuerdo con alguna de sus condiciones, le pedimos que no utilice la aplicación.",
        "El tratamiento de sus datos personales se describe en la [Política de Privacidad](/tallyvine/privacy), que forma parte de estos términos.",
      ],
    },
    {
      id: "definiciones",
      title: "2. Definiciones",
      blocks: [
        "Para facilitar la lectura, los siguientes términos tienen el significado que se indica:",
        {
          ul: [
            "**Plataforma**: la aplicación Tallyvine para clientes, su versión web y los servicios asociados.",
            "**Usuario** o **cliente**: la persona que crea una cuenta para comprar a través de la plataforma.",
            "**Negocio**: el colmado, tienda o comercio que publica sus productos y atiende los pedidos.",
            "**Repartidor**: la persona que entrega un pedido, ya sea del propio negocio o de la red de Dropvine.",
            "**Fiao**: el crédito informal que un negocio puede conceder a un cliente de confianza.",
            "**Puntos Tallyvine**: la unidad del programa de lealtad descrito en la sección 9.",
          ],
        },
      ],
    },
    {
      id: "descripcion-servicio",
      title: "3. Descripción del Servicio",
      blocks: [
        "Tallyvine conecta a los clientes con negocios de su zona. Desde la aplicación usted puede consultar catálogos y precios, hacer pedidos para recoger o para entrega a domicilio, pagar en línea o al recibir, seguir el estado de su pedido y, cuando el negocio lo permita, comprar a crédito.",
        "Tallyvine actúa como intermediario tecnológico. Cada negocio es responsable de los productos que vende, de sus precios, de su disponibilidad y de la calidad de lo que entrega. Tallyvine no fabrica, almacena ni vende directamente los productos publicados.",
      ],
    },
    {
      id: "elegibilidad",
      title: "4. Elegibilidad",
      blocks: [
        "Para usar la plataforma usted debe tener al menos 18 años y capacidad legal para contratar. Las personas menores de edad solo pueden usarla bajo la supervisión de su madre, padre o tutor, que responde por su uso.",
        "Algunos productos, como las bebidas alcohólicas o el tabaco, solo se venden a personas mayores de edad. El negocio o el repartidor pueden pedir un documento de identidad antes de entregarlos y negarse a hacerlo si no se acredita la edad.",
      ],
    },
    {
      id: "cuentas",
      title: "5. Cuentas de Usuario",
      blocks: [
        "Usted puede registrarse con su correo electrónico y una contraseña, o con su cuenta de Google o de Apple. Debe facilitar datos veraces y mantenerlos actualizados, en especial su número de teléfono y sus direcciones de entrega.",
        {
          ul: [
            "Usted es responsable de la confidencialidad de su contraseña y de toda actividad realizada desde su cuenta.",
            `Si sospecha un acceso no autorizado, cambie su contraseña y escríbanos de inmediato a ${MAIL_CONTACT}.`,
            "Cada persona puede tener una sola cuenta de cliente; no se permite ceder ni vender cuentas.",
          ],
        },
        "Puede cerrar su cuenta cuando quiera siguiendo el procedimiento de [Eliminación de Datos](/tallyvine/data-deletion).",
      ],
    },
    {
      id: "pedidos",
      title: "6. Pedidos y Compras",
      blocks: [
        "Un pedido es una oferta de compra dirigida al negocio. El pedido se considera aceptado cuando el negocio lo confirma en la aplicación; hasta ese momento, el negocio puede rechazarlo, por ejemplo por falta de existencias.",
        { h3: "Precios y disponibilidad" },
        "Los precios los fija cada negocio e incluyen los impuestos aplicables salvo que se indique lo contrario. El costo de entrega y cualquier cargo por servicio se muestran antes de confirmar el pedido.",
        { h3: "Cambios y cancelaciones" },
        "Puede cancelar un pedido sin costo mientras el negocio no lo haya confirmado. Una vez confirmado, la cancelación depende de la política del negocio. Si un producto no está disponible, el negocio puede proponerle un sustituto, que usted es libre de rechazar.",
      ],
    },
    {
      id: "pagos",
      title: "7. Pagos",
      blocks: [
        "Según lo que acepte cada negocio, puede pagar en efectivo al recibir, con tarjeta a través de la aplicación o mediante transferencia. Los pagos con tarjeta los procesan proveedores especializados como Stripe y PayPal; Tallyvine no almacena los datos completos de su tarjeta.",
        `El tratamiento de sus datos de pago por estos proveedores se rige por sus propias políticas: consulte la ${POLICY.stripe} y la ${POLICY.paypal}.`,
        "Los reembolsos de pagos con tarjeta se devuelven al mismo medio de pago. El plazo en que el dinero aparece en su cuenta depende de su banco y suele ser de 5 a 10 días hábiles.",
      ],
    },
    {
      id: "credito-fiao",
      title: "8. Sistema de Crédito (Fiao)",
      blocks: [
        "Algunos negocios ofrecen a sus clientes habituales la posibilidad de comprar fiao, es decir, a crédito. Este crédito lo concede y administra exclusivamente el negocio: Tallyvine solo proporciona la herramienta para registrarlo.",
        {
          ul: [
            "El negocio decide a quién concede crédito, el límite y la fecha de pago.",
            "En la aplicación usted puede consultar su saldo pendiente, sus compras a crédito y los abonos registrados.",
            "Las deudas de fiao son una obligación entre usted y el negocio; Tallyvine no cobra intereses ni actúa como prestamista.",
          ],
        },
        "Si no está de acuerdo con un saldo, hable primero con el negocio. Si no llegan a un acuerdo, puede seguir el procedimiento de la sección [14. Disputas y Reclamaciones](#disputas).",
      ],
    },
    {
      id: "lealtad-puntos",
      title: "9. Programa de Lealtad (Puntos)",
      heading: "9. Programa de Lealtad (Puntos Tallyvine)",
      blocks: [
        "Con las compras realizadas en negocios participantes usted acumula Puntos Tallyvine, que puede canjear por descuentos o productos en esos mismos negocios.",
        {
          ul: [
            "Cada negocio decide si participa y cuántos puntos otorga por compra.",
            "Los puntos no tienen valor en efectivo, no se pueden transferir y no son reembolsables.",
            "Los puntos caducan a los 12 meses de haberse obtenido si no se usan.",
            "Los puntos obtenidos por pedidos cancelados o reembolsados se descuentan del saldo.",
          ],
        },
        "Podemos modificar o terminar el programa avisando con al menos 30 días de antelación; en ese caso le daremos un plazo razonable para canjear los puntos acumulados.",
      ],
    },
    {
      id: "entregas",
      title: "10. Entregas",
      blocks: [
        "Las entregas las realiza el propio negocio o un repartidor de la red Dropvine. Los tiempos de entrega que muestra la aplicación son estimaciones y pueden variar por el tráfico, el clima o la demanda.",
        "Usted debe indicar una dirección precisa y estar disponible para recibir el pedido. Si el repartidor no puede entregarlo por causas atribuibles a usted, el negocio puede cobrar el costo de la entrega.",
        "Revise el pedido al recibirlo. Si falta un producto o llega en mal estado, infórmelo en la aplicación dentro de las 24 horas siguientes para que el negocio pueda resolverlo.",
      ],
    },
    {
      id: "uso-aceptable",
      title: "11. Uso Aceptable",
      blocks: [
        "Al usar la plataforma usted se compromete a no:",
        {
          ul: [
            "hacer pedidos falsos, con datos de terceros o con la intención de no pagarlos;",
            "acosar, amenazar o faltar el respeto a los negocios, repartidores u otros usuarios;",
            "intentar acceder a cuentas ajenas o a partes de la plataforma que no le corresponden;",
            "usar programas automatizados para extraer información o sobrecargar el servicio;",
            "publicar reseñas falsas o contenido ilegal, ofensivo o engañoso.",
          ],
        },
        "El incumplimiento de estas reglas puede llevar a la suspensión o al cierre de la cuenta.",
      ],
    },
    {
      id: "propiedad-intelectual",
      title: "12. Propiedad Intelectual",
      blocks: [
        `La plataforma, su diseño, su código, la marca Tallyvine y sus logotipos pertenecen a ${MAKER} o a sus licenciantes. Estos términos le conceden un permiso personal, limitado y revocable para usar la aplicación, sin transferirle ningún derecho de propiedad.`,
        "Las fotografías y descripciones de productos pertenecen a los negocios que las publican, que garantizan tener derecho a usarlas.",
      ],
    },
    {
      id: "responsabilidad",
      title: "13. Limitación de Responsabilidad",
      blocks: [
        "Trabajamos para que la plataforma esté disponible y funcione correctamente, pero no podemos garantizar que esté libre de interrupciones o errores. Podemos suspenderla temporalmente para tareas de mantenimiento, avisando cuando sea posible.",
        "Tallyvine no responde por la calidad, la seguridad o la legalidad de los productos vendidos por los negocios, ni por los acuerdos de crédito entre clientes y negocios. En la medida permitida por la ley, nuestra responsabilidad total frente a usted se limita al importe de los cargos por servicio que nos haya pagado en los seis meses anteriores al hecho que la origina.",
        "Nada en estos términos limita los derechos que la legislación de protección al consumidor le reconoce.",
      ],
    },
    {
      id: "disputas",
      title: "14. Disputas y Reclamaciones",
      blocks: [
        "Si tiene un problema con un pedido, use primero la opción de ayuda del pedido en la aplicación para contactar al negocio. La mayoría de los casos se resuelven así en pocas horas.",
        {
          ol: [
            "Si el negocio no responde en 48 horas, abra una reclamación desde la aplicación.",
            "Nuestro equipo revisará la información de ambas partes y propondrá una solución en un plazo de 10 días hábiles.",
            "Si la propuesta no le satisface, puede acudir a Pro Consumidor o a los tribunales competentes.",
          ],
        },
        `Para reclamaciones sobre la plataforma misma, escriba a ${MAIL_LEGAL}.`,
      ],
    },
    {
      id: "ley-aplicable",
      title: "15. Ley Aplicable",
      blocks: [
        "Estos términos se rigen por las leyes de la República Dominicana, en particular la Ley General de Protección de los Derechos del Consumidor o Usuario (Ley 358-05) y la Ley sobre Comercio Electrónico, Documentos y Firmas Digitales (Ley 126-02).",
        "Cualquier controversia se someterá a los tribunales competentes de Santo Domingo, salvo que la ley le reconozca el derecho a acudir a los de su domicilio.",
      ],
    },
    {
      id: "modificaciones",
      title: "16. Modificaciones",
      blocks: [
        "Podemos actualizar estos términos para reflejar cambios en el servicio o en la ley. La fecha de la última actualización aparece al inicio de esta página.",
        "Si el cambio es importante, se lo avisaremos en la aplicación o por correo electrónico con al menos 15 días de antelación. Si sigue usando la plataforma después de esa fecha, entenderemos que acepta los nuevos términos.",
      ],
    },
    {
      id: "contacto",
      title: "17. Contacto",
      blocks: [
        "Si tiene preguntas sobre estos términos, puede escribirnos:",
        {
          ul: [`Asuntos legales: ${MAIL_LEGAL}`, `Atención al cliente: ${MAIL_CONTACT}`, `Sitio web: ${MAKER_SITE}`],
        },
        "Respondemos en un plazo de 5 días hábiles.",
      ],
    },
  ],
};

export default tallyvineTerms;
