import type { LegalDocumentData } from "../types";
import { MAIL_CONTACT, MAIL_LEGAL, MAIL_PRIVACY, MAKER, MAKER_SITE, POLICY } from "./links";

const businessTerms: LegalDocumentData = {
  title: "Términos y Condiciones — Tallyvine Negocios",
  lastUpdated: "7 de mayo de 2026",
  cmsSlug: "tallyvine-business-terms",
  sections: [
    {
      id: "aceptacion",
      title: "1. Aceptación de los Términos",
      blocks: [
        `Estos términos regulan el uso de Tallyvine Negocios, la plataforma de gestión para colmados, tiendas, restaurantes y empresas proveedoras desarrollada por ${MAKER} (${MAKER_SITE}). Se aplican a la versión web, a la aplicación de escritorio y a las aplicaciones móviles vinculadas.`,
        "Quien registra un negocio acepta estos términos en nombre propio y del negocio que representa, y declara tener autoridad para hacerlo. El tratamiento de datos se describe en la [Política de Privacidad](/tallyvine-business/privacy).",
      ],
    },
    {
      id: "definiciones",
      title: "2. Definiciones",
      blocks: [
        {
          ul: [
            "**Negocio**: la persona física o jurídica que contrata la plataforma para gestionar su operación.",
            "**Proveedor** o **empresa**: el negocio que vende a otros negocios a través del módulo de proveedores.",
            "**Titular**: el usuario que creó la cuenta del negocio y tiene el rol de propietario.",
            "**Colaborador**: la persona invitada por el negocio para trabajar en la plataforma con un rol asignado.",
            "**Datos del Negocio**: la información que el negocio carga o genera: productos, ventas, clientes, proveedores y reportes.",
            "**Plan**: la modalidad de suscripción contratada, con sus funciones y límites.",
          ],
        },
      ],
    },
    {
      id: "descripcion-servicio",
      title: "3. Descripción del Servicio",
      blocks: [
        "Tallyvine Negocios reúne en un solo panel el punto de venta, el inventario, los pedidos en línea, la cartera de clientes y el crédito (fiao), la relación con proveedores, las cuentas por pagar, el equipo y los reportes.",
        "La plataforma se ofrece como servicio en la nube. Algunas funciones, como el punto de venta, pueden seguir operando sin conexión durante cortes breves y sincronizan los cambios cuando vuelve la conexión.",
      ],
    },
    {
      id: "ecosistema-apps",
      title: "4. Apps del Ecosistema",
      blocks: [
        "La cuenta del negocio puede vincularse con otras aplicaciones de la familia Tallyvine:",
        {
          ul: [
            "**Tallyvine** (clientes): recibe pedidos de compradores de su zona.",
            "**Dropvine** (repartidores): coordina entregas con repartidores independientes.",
            "**Shelfvine**: escanea productos y actualiza el inventario desde el teléfono (planes Pro o superiores).",
            "**Tillvine**: recibe y procesa pedidos desde una tableta.",
          ],
        },
        "Cada aplicación vinculada se rige además por sus propios términos. Desvincular una aplicación no borra los Datos del Negocio ya sincronizados.",
      ],
    },
    {
      id: "elegibilidad",
      title: "5. Elegibilidad y Requisitos",
      blocks: [
        "Para contratar, el titular debe ser mayor de edad y el negocio debe operar legalmente. Podemos pedir el RNC o la cédula del titular, y documentación que acredite la actividad, antes de activar funciones de cobro o de venta a otros negocios.",
        "El negocio es responsable de contar con los permisos, licencias y registros fiscales que exija su actividad.",
      ],
    },
    {
      id: "registro-cuenta",
      title: "6. Registro y Cuenta del Negocio",
      blocks: [
        "El registro se hace con correo y contraseña o con una cuenta de Google o Apple. Los datos del negocio (nombre comercial, dirección, teléfono, datos fiscales) deben ser veraces y mantenerse al día.",
        `El titular es responsable de la seguridad de su cuenta y de las de sus colaboradores. Recomendamos activar la verificación en dos pasos. Ante cualquier acceso indebido, escriba de inmediato a ${MAIL_CONTACT}.`,
      ],
    },
    {
      id: "roles-permisos",
      title: "7. Roles y Permisos de Usuario",
      blocks: [
        "El titular puede invitar colaboradores y asignarles roles como administrador, gerente, cajero o repartidor. Cada rol determina qué módulos y acciones están disponibles.",
        "El negocio responde por las acciones de sus colaboradores dentro de la plataforma. Al terminar la relación con un colaborador, el negocio debe revocar su acceso desde **Mi Equipo**.",
      ],
    },
    {
      id: "planes-suscripciones",
      title: "8. Planes y Suscripciones",
      blocks: [
        "La plataforma ofrece un plan gratuito con funciones básicas y planes de pago con más usuarios, sucursales, productos y módulos. Las características y precios vigentes se publican en la página de planes.",
        {
          ul: [
            "Las suscripciones se renuevan automáticamente al final de cada periodo, mensual o anual.",
            "Puede cambiar de plan en cualquier momento; la diferencia se prorratea en la siguiente factura.",
            "Si baja a un plan con límites menores, los datos que los superen se conservan pero quedan en modo de solo lectura.",
          ],
        },
      ],
    },
    {
      id: "inventario-productos",
      title: "9. Gestión de Inventario y Productos",
      blocks: [
        "El negocio es el único responsable de la información de sus productos: nombre, precio, impuestos, existencias, fecha de vencimiento e imágenes. Debe asegurarse de que los productos que vende son legales y cumplen la normativa sanitaria y de etiquetado.",
        "Las existencias que muestra la plataforma se calculan a partir de los movimientos registrados; los conteos físicos periódicos siguen siendo responsabilidad del negocio.",
      ],
    },
    {
      id: "punto-de-venta",
      title: "10. Punto de Venta (POS/Caja)",
      blocks: [
        "El módulo de caja registra ventas, cobros, devoluciones, aperturas y cierres de turno, e imprime recibos y comandas de cocina.",
        "Los comprobantes que emite la plataforma son documentos de control interno. El negocio es responsable de emitir los comprobantes fiscales que exija la Dirección General de Impuestos Internos y de conservar sus registros contables.",
        "Las ventas registradas sin conexión se sincronizan al volver la conexión. El negocio debe evitar borrar los datos del navegador o del dispositivo mientras haya ventas pendientes de sincronizar.",
      ],
    },
    {
      id: "gestion-pedidos",
      title: "11. Gestión de Pedidos",
      blocks: [
        "El negocio recibe pedidos de sus clientes por la aplicación Tallyvine, por su catálogo en línea y, en el caso de proveedores, de otros negocios. Se compromete a confirmar o rechazar cada pedido con diligencia y a cumplir lo confirmado en cuanto a precio, cantidad y plazo.",
        "Los términos aplicables a los compradores están en los [Términos y Condiciones de Tallyvine](/tallyvine/terms).",
      ],
    },
    {
      id: "clientes-fiao",
      title: "12. Gestión de Clientes y Crédito (Fiao)",
      blocks: [
        "El módulo de clientes permite registrar compradores, límites de crédito, compras fiadas, abonos y recordatorios de pago. El crédito es siempre una relación entre el negocio y su cliente: Tallyvine no presta dinero, no garantiza el cobro y no actúa como agencia de cobranza.",
        "El negocio debe informar a sus clientes de que registra sus datos y sus deudas en la plataforma y respetar la normativa de protección de datos y de cobro al consumidor.",
      ],
    },
    {
      id: "proveedores",
      title: "13. Gestión de Proveedores",
      blocks: [
        "El negocio puede registrar a sus proveedores, enviarles pedidos B2B y recibir sus catálogos cuando también usan Tallyvine. Las condiciones comerciales (precios, plazos de entrega, crédito) se acuerdan directamente entre negocio y proveedor.",
        "Los proveedores que venden a través de la plataforma deben mantener actualizados sus catálogos y cumplir los pedidos que confirmen.",
      ],
    },
    {
      id: "reportes",
      title: "14. Reportes y Analytics",
      blocks: [
        "La plataforma genera reportes de ventas, márgenes, inventario, cuentas por cobrar y por pagar y desempeño del equipo. Estos reportes son una ayuda para la gestión y se basan en los datos registrados por el negocio; no sustituyen la contabilidad oficial ni el asesoramiento de un profesional.",
      ],
    },
    {
      id: "facturacion-pagos",
      title: "15. Facturación, Suscripciones y Pagos",
      blocks: [
        `Las suscripciones se cobran por adelantado con tarjeta a través de Stripe o PayPal (${POLICY.stripe}; ${POLICY.paypal}). La factura de cada periodo está disponible en **Configuración › Plan**.`,
        "Si un cobro falla, lo reintentaremos durante 7 días y le avisaremos por correo. Pasado ese plazo, la cuenta pasa al plan gratuito hasta que se regularice el pago, sin pérdida de datos.",
        "Los pagos no son reembolsables salvo error de cobro o cuando la ley lo exija. Los cobros que el negocio recibe de sus propios clientes a través de la plataforma se liquidan según el calendario de pagos del módulo de Payouts.",
      ],
    },
    {
      id: "datos-clientes-negocio",
      title: "16. Manejo de Datos de Clientes del Negocio",
      blocks: [
        "Respecto de los datos de sus clientes, empleados y proveedores, el negocio es el responsable del tratamiento y Tallyvine actúa como encargado: los tratamos solo para prestar el servicio y siguiendo sus instrucciones.",
        {
          ul: [
            "El negocio debe contar con una base legal para cargar esos datos y atender las solicitudes de sus titulares.",
            "No usamos los datos de los clientes de un negocio para ofrecerlos a otros negocios.",
            `Las solicitudes de privacidad que recibamos sobre esos datos se remiten al negocio; para coordinar, escriba a ${MAIL_PRIVACY}.`,
          ],
        },
      ],
    },
    {
      id: "uso-aceptable",
      title: "17. Uso Aceptable",
      blocks: [
        "El negocio y sus colaboradores no pueden usar la plataforma para vender productos ilegales o falsificados, enviar mensajes no solicitados a clientes, eludir los límites del plan, intentar acceder a datos de otros negocios, ni realizar ingeniería inversa o pruebas de carga sin autorización.",
      ],
    },
    {
      id: "propiedad-intelectual",
      title: "18. Propiedad Intelectual",
      blocks: [
        `El software, el diseño y las marcas de Tallyvine pertenecen a ${MAKER}. El negocio conserva la propiedad de los Datos del Negocio y nos concede una licencia limitada para alojarlos, procesarlos y mostrarlos con el único fin de prestar el servicio, incluida la publicación de su catálogo en las apps vinculadas.`,
      ],
    },
    {
      id: "responsabilidad",
      title: "19. Limitación de Responsabilidad",
      blocks: [
        "Nos esforzamos por mantener una disponibilidad superior al 99,5 % mensual, salvo mantenimientos programados. No respondemos por pérdidas derivadas de cortes de internet o de energía del negocio, de datos mal cargados, ni de decisiones tomadas a partir de los reportes.",
        "En la medida permitida por la ley, nuestra responsabilidad total se limita a lo pagado por el negocio en los doce meses anteriores al hecho que la origina, y no incluye lucro cesante ni daños indirectos.",
      ],
    },
    {
      id: "indemnizacion",
      title: "20. Indemnización",
      blocks: [
        `El negocio mantendrá indemne a ${MAKER} frente a reclamaciones de terceros derivadas de los productos que vende, del incumplimiento de estos términos o de la normativa aplicable, o del uso indebido de los datos de sus clientes.`,
      ],
    },
    {
      id: "suspension-terminacion",
      title: "21. Suspensión y Terminación",
      blocks: [
        "El negocio puede cancelar su suscripción en cualquier momento; seguirá teniendo acceso hasta el final del periodo pagado.",
        "Podemos suspender o cerrar una cuenta por falta de pago, por incumplimiento grave de estos términos o por orden de una autoridad, avisando previamente salvo que el caso sea urgente.",
        "Tras la terminación, el negocio dispone de 30 días para exportar sus datos. Después se eliminan según lo descrito en [Eliminación de Datos](/tallyvine-business/data-deletion).",
      ],
    },
    {
      id: "ley-aplicable",
      title: "22. Ley Aplicable",
      blocks: [
        "Estos términos se rigen por las leyes de la República Dominicana. Las partes se someten a los tribunales de Santo Domingo, Distrito Nacional, para resolver cualquier controversia, después de intentar un acuerdo amistoso durante al menos 30 días.",
      ],
    },
    {
      id: "modificaciones",
      title: "23. Modificaciones",
      blocks: [
        "Podemos modificar estos términos avisando con 30 días de antelación por correo y en el panel. Los cambios de precio de un plan se aplican a partir de la siguiente renovación. Si no está de acuerdo, puede cancelar antes de que el cambio entre en vigor.",
      ],
    },
    {
      id: "contacto",
      title: "24. Contacto",
      blocks: [
        {
          ul: [
            `Asuntos legales y contractuales: ${MAIL_LEGAL}`,
            `Privacidad: ${MAIL_PRIVACY}`,
            `Soporte y facturación: ${MAIL_CONTACT}`,
          ],
        },
        "Para dudas sobre algún punto, vuelva a la sección [1. Aceptación de los Términos](#aceptacion) o consulte la [Política de Privacidad](/tallyvine-business/privacy).",
      ],
    },
  ],
};

export default businessTerms;
