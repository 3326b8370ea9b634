// The usage guide's content: one block for suppliers and companies, one for
// businesses. The first two entries (public pricing and the guide and blog) are the
// same records in both blocks.
import type { DocumentationBlock, DocumentationEntry } from "./types";

const pricing: DocumentationEntry = {
  id: "tallyvine-pricing-public",
  title: "Planes y Precios",
  subtitle: "Página pública",
  keywords: ["planes", "precios", "suscripción", "comparativa", "límites"],
  summary:
    "Muestra la comparativa de planes de Tallyvine para negocios y proveedores, con sus límites de usuarios, sucursales y módulos, para elegir el plan antes o después de registrarse.",
  details: [
    "Cada plan indica su precio mensual y anual, con el ahorro del pago anual.",
    "La tabla compara usuarios incluidos, sucursales, productos y módulos disponibles.",
    "Los planes de proveedores y de negocios se muestran por separado.",
    "Desde la página se puede iniciar el registro o el cambio de plan.",
  ],
  tips: [
    "Empieza con el plan gratuito y sube de plan cuando necesites más usuarios o sucursales.",
    "Revisa qué módulos incluye cada plan antes de migrar tu operación.",
  ],
};

const guideAndBlog: DocumentationEntry = {
  id: "tallyvine-guide-blog-public",
  title: "Guía Instructiva y Blog",
  subtitle: "Aprendizaje",
  keywords: ["guía", "blog", "tutoriales", "aprendizaje", "novedades"],
  summary:
    "Reúne tutoriales paso a paso y artículos con novedades y buenas prácticas para sacar provecho de cada módulo.",
  details: [
    "La guía instructiva recorre la puesta en marcha: registro, catálogo, equipo y primera venta.",
    "El blog publica novedades del producto y consejos de gestión para comercios.",
    "Los artículos enlazan con el módulo que explican.",
  ],
  tips: [
    "Comparte la guía con cada colaborador nuevo durante su primera semana.",
    "Consulta el blog después de cada actualización para conocer las funciones nuevas.",
  ],
};

const supplierEntries: DocumentationEntry[] = [
  pricing,
  guideAndBlog,
  {
    id: "proveedores-dashboard",
    title: "Dashboard",
    subtitle: "Proveedores · Inicio",
    keywords: ["dashboard", "indicadores", "ventas", "resumen", "alertas"],
    summary:
      "Resume el estado de la empresa: ventas del periodo, pedidos pendientes, cobros por vencer y alertas de inventario.",
    details: [
      "Los indicadores se calculan por sucursal o para toda la empresa.",
      "Las tarjetas de pedidos pendientes llevan directamente a su gestión.",
      "Las alertas avisan de productos bajo el mínimo y de facturas vencidas.",
    ],
    tips: ["Revisa el dashboard al abrir y al cerrar la jornada.", "Filtra por sucursal para comparar su desempeño."],
  },
  {
    id: "proveedores-pedidos",
    title: "Pedidos",
    subtitle: "Proveedores · Ventas B2B",
    keywords: ["pedidos", "b2b", "negocios", "despacho", "estados"],
    summary: "Recibe los pedidos que te hacen los negocios y sigue cada uno desde la confirmación hasta la entrega.",
    details: [
      "Cada pedido pasa por los estados recibido, confirmado, en preparación, despachado y entregado.",
      "Puedes ajustar cantidades cuando falta existencia; el negocio recibe el aviso.",
      "Al despachar se descuenta el inventario y se genera la factura o la cuenta por cobrar.",
      "El historial guarda quién cambió cada estado y cuándo.",
    ],
    tips: [
      "Confirma los pedidos pronto: los negocios ven el tiempo de respuesta.",
      "Agrupa los despachos por ruta para ahorrar viajes.",
    ],
  },
  {
    id: "proveedores-catalogo",
    title: "Catálogo",
    subtitle: "Proveedores · Productos",
    keywords: ["catálogo", "productos", "precios", "mayorista", "presentaciones", "inventario"],
    summary:
      "Publica tus productos con precios por volumen y presentaciones para que los negocios te compren desde Tallyvine.",
    details: [
      "Cada producto admite varias presentaciones (unidad, caja, fardo) con su propio precio.",
      "Puedes definir precios escalonados por cantidad y listas de precios por cliente.",
      "La existencia publicada se actualiza con cada venta y cada recepción de mercancía.",
      "Los productos inactivos dejan de verse sin perder su historial.",
    ],
    tips: [
      "Usa fotos claras y códigos de barras para evitar errores en los pedidos.",
      "Revisa los precios por volumen cada vez que cambie tu costo.",
    ],
  },
  {
    id: "proveedores-pos",
    title: "POS",
    subtitle: "Proveedores · Venta en mostrador",
    keywords: ["pos", "caja", "mostrador", "cobro", "turnos"],
    summary: "Vende en mostrador a clientes que llegan al almacén, con los mismos precios y existencias del catálogo.",
    details: [
      "Busca productos por nombre o código de barras y aplica la lista de precios del cliente.",
      "Cobra en efectivo, tarjeta, transferencia o a crédito.",
      "Abre y cierra turnos con arqueo de caja.",
      "Si se cae la conexión, las ventas se guardan y se sincronizan al volver.",
    ],
    tips: [
      "Cierra el turno cada día para cuadrar el efectivo.",
      "Asigna un usuario por cajero para saber quién vendió qué.",
    ],
  },
  {
    id: "proveedores-clientes",
    title: "Clientes",
    subtitle: "Proveedores · Cartera",
    keywords: ["clientes", "negocios", "crédito", "cuentas por cobrar", "historial"],
    summary:
      "Administra la cartera de negocios que te compran: datos, condiciones de crédito, saldos y historial de compras.",
    details: [
      "Cada cliente tiene su límite de crédito, su plazo de pago y su lista de precios.",
      "El estado de cuenta muestra facturas, abonos y saldo vencido.",
      "Puedes bloquear nuevos pedidos a crédito cuando el saldo supera el límite.",
    ],
    tips: ["Revisa cada semana los saldos vencidos.", "Envía el estado de cuenta antes de la fecha de pago."],
  },
  {
    id: "proveedores-delivery",
    title: "Delivery interno",
    subtitle: "Proveedores · Rutas",
    keywords: ["delivery", "rutas", "choferes", "entregas", "despacho"],
    summary: "Organiza las entregas con tus propios choferes: rutas, asignación de pedidos y confirmación de entrega.",
    details: [
      "Agrupa los pedidos despachados en rutas y asígnalas a un chofer.",
      "El chofer confirma cada entrega y el cobro desde su teléfono.",
      "El mapa muestra el avance de la ruta en tiempo real.",
    ],
    tips: ["Planifica las rutas la noche anterior.", "Pide foto o firma en las entregas de mayor valor."],
  },
  {
    id: "proveedores-cuentas-pagar",
    title: "Cuentas por Pagar",
    subtitle: "Proveedores · Finanzas",
    keywords: ["cuentas por pagar", "facturas", "vencimientos", "pagos", "proveedores"],
    summary: "Registra las facturas de tus propios proveedores y controla vencimientos y pagos.",
    details: [
      "Cada factura guarda su fecha de vencimiento y su saldo.",
      "Los pagos parciales se aplican a una o varias facturas.",
      "Un calendario muestra lo que vence en los próximos días.",
    ],
    tips: ["Registra las facturas el mismo día que llegan.", "Prioriza los pagos con descuento por pronto pago."],
  },
  {
    id: "proveedores-reportes",
    title: "Reportes",
    subtitle: "Proveedores · Análisis",
    keywords: ["reportes", "ventas", "márgenes", "exportar", "análisis"],
    summary: "Analiza ventas, márgenes, clientes y productos con filtros por periodo, sucursal y vendedor.",
    details: [
      "Reportes de ventas por producto, cliente, vendedor y zona.",
      "Margen bruto por producto con el costo promedio.",
      "Antigüedad de saldos de cuentas por cobrar.",
      "Todos los reportes se exportan a Excel o PDF.",
    ],
    tips: [
      "Compara cada mes con el mismo mes del año anterior.",
      "Revisa los productos de margen bajo antes de negociar precios.",
    ],
  },
  {
    id: "proveedores-payouts-planes",
    title: "Payouts y Planes",
    subtitle: "Proveedores · Cobros en línea",
    keywords: ["payouts", "liquidaciones", "planes", "cobros en línea", "comisiones"],
    summary: "Consulta las liquidaciones de los cobros en línea y administra el plan de suscripción de la empresa.",
    details: [
      "Cada liquidación detalla los pagos incluidos, las comisiones y el neto transferido.",
      "Registra la cuenta bancaria donde recibes los payouts.",
      "Cambia de plan y descarga las facturas de la suscripción.",
    ],
    tips: ["Concilia cada liquidación con tu estado bancario.", "Revisa los límites del plan antes de sumar usuarios."],
  },
  {
    id: "proveedores-mi-equipo",
    title: "Mi Equipo",
    subtitle: "Proveedores · Usuarios",
    keywords: ["equipo", "usuarios", "roles", "permisos", "invitaciones"],
    summary: "Invita a tus colaboradores y define qué puede hacer cada uno según su rol.",
    details: [
      "Las invitaciones se envían por correo y caducan a los 7 días.",
      "Roles disponibles: administrador, gerente de operaciones, vendedor, cajero y chofer.",
      "Puedes limitar un usuario a una o varias sucursales.",
      "Al desactivar un usuario se cierran sus sesiones abiertas.",
    ],
    tips: [
      "Da a cada persona solo los permisos que necesita.",
      "Desactiva los usuarios el mismo día en que dejan la empresa.",
    ],
  },
  {
    id: "proveedores-automatizaciones",
    title: "Automatizaciones",
    subtitle: "Proveedores · Flujos",
    keywords: ["automatizaciones", "recordatorios", "alertas", "reglas", "notificaciones"],
    summary:
      "Crea reglas que envían recordatorios de cobro, avisos de existencias y resúmenes diarios sin intervención manual.",
    details: [
      "Cada regla tiene un disparador (fecha, evento o umbral) y una acción (mensaje, correo o tarea).",
      "Los recordatorios de cobro se envían antes y después del vencimiento.",
      "El registro de ejecuciones muestra cada envío y su resultado.",
    ],
    tips: ["Empieza con pocas reglas y revisa su efecto.", "Personaliza los mensajes con el nombre del cliente."],
  },
  {
    id: "proveedores-cuentas-vinculadas",
    title: "Organización",
    subtitle: "Proveedores · Cuentas vinculadas",
    keywords: ["organización", "sucursales", "cuentas vinculadas", "empresas", "perfiles"],
    summary:
      "Agrupa varias empresas o sucursales bajo una misma organización y cambia de una a otra sin cerrar sesión.",
    details: [
      "Vincula cuentas de empresa con el permiso de su titular.",
      "El selector de perfil muestra todas las cuentas a las que tienes acceso.",
      "Los reportes consolidados suman las cuentas vinculadas.",
    ],
    tips: ["Usa nombres claros para cada sucursal.", "Revisa periódicamente quién tiene acceso a cada cuenta."],
  },
  {
    id: "proveedores-configuracion-soporte",
    title: "Mi Empresa, Configuración y Soporte",
    subtitle: "Proveedores · Ajustes",
    keywords: ["configuración", "empresa", "impuestos", "impresoras", "soporte"],
    summary:
      "Define los datos de la empresa, los impuestos, los comprobantes y los dispositivos, y contacta con soporte.",
    details: [
      "Datos fiscales, logotipo y datos de contacto que aparecen en las facturas.",
      "Impuestos por producto y numeración de comprobantes.",
      "Impresoras de recibos y de etiquetas.",
      "Acceso al centro de ayuda y a los tickets de soporte.",
    ],
    tips: [
      "Verifica los datos fiscales antes de emitir la primera factura.",
      "Incluye capturas de pantalla al abrir un ticket de soporte.",
    ],
  },
];

const businessEntries: DocumentationEntry[] = [
  pricing,
  guideAndBlog,
  {
    id: "negocios-dashboard",
    title: "Dashboard",
    subtitle: "Negocios · Inicio",
    keywords: ["dashboard", "ventas del día", "indicadores", "alertas", "resumen"],
    summary: "Muestra las ventas del día, el ticket promedio, los productos más vendidos y las alertas del negocio.",
    details: [
      "Compara las ventas de hoy con las del mismo día de la semana anterior.",
      "Avisa de productos por agotarse o próximos a vencer.",
      "Muestra los saldos de fiao por cobrar y los pedidos en línea pendientes.",
    ],
    tips: ["Revisa las alertas de vencimiento cada mañana.", "Usa el ticket promedio para medir promociones."],
  },
  {
    id: "negocios-pos",
    title: "POS",
    subtitle: "Negocios · Caja",
    keywords: ["pos", "caja", "ventas", "cobro", "recibos", "sin conexión"],
    summary: "Registra ventas rápidamente con lector de código de barras, varios medios de pago y recibos impresos.",
    details: [
      "Busca productos por nombre, código o categoría.",
      "Cobra en efectivo, tarjeta, transferencia, fiao o combinando medios.",
      "Aplica descuentos por producto o por venta según los permisos del cajero.",
      "Abre y cierra turnos con arqueo y reporte de diferencias.",
      "Funciona sin conexión y sincroniza las ventas al volver.",
    ],
    tips: [
      "Configura atajos para los productos que más vendes.",
      "No borres los datos del navegador con ventas sin sincronizar.",
    ],
  },
  {
    id: "negocios-inventario",
    title: "Inventario",
    subtitle: "Negocios · Productos",
    keywords: ["inventario", "productos", "existencias", "vencimientos", "conteo"],
    summary: "Controla productos, existencias, costos y fechas de vencimiento, con alertas de reposición.",
    details: [
      "Registra productos con código de barras, costo, precio e impuestos.",
      "Las existencias se actualizan con cada venta, compra y ajuste.",
      "Define mínimos por producto para recibir alertas de reposición.",
      "Haz conteos físicos y registra las diferencias como ajustes.",
    ],
    tips: [
      "Haz un conteo rápido de los productos de mayor rotación cada semana.",
      "Usa Shelfvine para actualizar precios desde el pasillo.",
    ],
  },
  {
    id: "negocios-ventas-online",
    title: "Ventas Online",
    subtitle: "Negocios · Tienda en línea",
    keywords: ["ventas online", "pedidos", "tienda", "delivery", "catálogo en línea"],
    summary: "Publica tu catálogo en la app de clientes y recibe pedidos para recoger o con entrega a domicilio.",
    details: [
      "Elige qué productos se muestran en línea y con qué precio.",
      "Define zonas, costo y horario de entrega.",
      "Los pedidos llegan con sonido de aviso y se gestionan por estados.",
      "Las entregas pueden hacerlas tus repartidores o la red Dropvine.",
    ],
    tips: [
      "Mantén actualizada la existencia de lo que vendes en línea.",
      "Responde cada pedido en menos de cinco minutos.",
    ],
  },
  {
    id: "negocios-restaurante",
    title: "Restaurante",
    subtitle: "Negocios · Mesas y cocina",
    keywords: ["restaurante", "mesas", "comandas", "cocina", "propinas"],
    summary: "Gestiona mesas, comandas de cocina y cuentas divididas para restaurantes y cafeterías.",
    details: [
      "El plano de mesas muestra cuáles están libres, ocupadas o por cobrar.",
      "Las comandas se imprimen en la impresora de cocina al enviar la orden.",
      "Divide la cuenta por persona o por producto y registra la propina.",
    ],
    tips: ["Usa modificadores para las preferencias del cliente.", "Revisa al cierre las comandas anuladas."],
  },
  {
    id: "negocios-clientes",
    title: "Clientes",
    subtitle: "Negocios · Cartera",
    keywords: ["clientes", "contactos", "historial", "compras", "segmentos"],
    summary: "Guarda los datos de tus clientes y consulta su historial de compras para atenderlos mejor.",
    details: [
      "Registra nombre, teléfono, dirección y notas de cada cliente.",
      "El historial muestra sus compras, su ticket promedio y su última visita.",
      "Agrupa clientes en segmentos para promociones.",
    ],
    tips: ["Pide el teléfono al registrar a un cliente nuevo.", "Usa los segmentos para premiar a los más frecuentes."],
  },
  {
    id: "negocios-fiao",
    title: "FIAO",
    subtitle: "Negocios · Crédito a clientes",
    keywords: ["fiao", "crédito", "abonos", "saldos", "límite", "cobranza"],
    summary: "Lleva el crédito de tus clientes de confianza: compras fiadas, abonos, límites y recordatorios de pago.",
    details: [
      "Asigna a cada cliente un límite de crédito y un día de pago.",
      "Las ventas a fiao se registran desde la caja con la firma o confirmación del cliente.",
      "Los abonos se aplican al saldo y generan un recibo.",
      "El cliente puede consultar su saldo en la app de Tallyvine.",
      "Los recordatorios se envían antes del día de pago.",
    ],
    tips: [
      "Empieza con límites bajos y súbelos según el historial de pago.",
      "Revisa los saldos vencidos cada semana.",
    ],
  },
  {
    id: "negocios-proveedores-pedidos",
    title: "Proveedores y Pedidos B2B",
    subtitle: "Negocios · Compras",
    keywords: ["proveedores", "pedidos b2b", "compras", "reposición", "catálogos"],
    summary:
      "Compra a tus proveedores desde sus catálogos en Tallyvine y recibe la mercancía directamente en el inventario.",
    details: [
      "Consulta los catálogos de los proveedores conectados con sus precios vigentes.",
      "Genera pedidos sugeridos a partir de los mínimos de inventario.",
      "Al recibir el pedido, la mercancía entra al inventario con su costo.",
    ],
    tips: [
      "Compara precios entre proveedores antes de pedir.",
      "Verifica la mercancía al recibirla antes de confirmar.",
    ],
  },
  {
    id: "negocios-cuentas-pagar",
    title: "Cuentas por Pagar",
    subtitle: "Negocios · Finanzas",
    keywords: ["cuentas por pagar", "proveedores", "facturas", "vencimientos", "pagos"],
    summary: "Controla lo que debes a tus proveedores, los vencimientos y los pagos realizados.",
    details: [
      "Las compras a crédito crean automáticamente la cuenta por pagar.",
      "Registra pagos totales o parciales.",
      "El resumen muestra lo que vence esta semana y lo vencido.",
    ],
    tips: ["Programa los pagos según tu flujo de caja.", "Guarda el comprobante de cada pago."],
  },
  {
    id: "negocios-reportes",
    title: "Reportes",
    subtitle: "Negocios · Análisis",
    keywords: ["reportes", "ventas", "ganancias", "cierre", "exportar"],
    summary: "Consulta ventas, ganancias, productos más vendidos y cierres de caja por periodo.",
    details: [
      "Ventas por día, hora, cajero, producto y medio de pago.",
      "Ganancia bruta con el costo de cada producto.",
      "Cierres de caja con sus diferencias.",
      "Exporta a Excel o PDF para tu contador.",
    ],
    tips: ["Revisa las horas de más venta para organizar los turnos.", "Envía el reporte mensual a tu contador."],
  },
  {
    id: "negocios-mi-equipo",
    title: "Mi Equipo",
    subtitle: "Negocios · Colaboradores",
    keywords: ["equipo", "colaboradores", "roles", "permisos", "nómina", "turnos"],
    summary: "Invita a tus empleados, asígnales un rol y lleva sus turnos y pagos.",
    details: [
      "Roles: administrador, gerente, cajero y repartidor, con permisos ajustables.",
      "Cada colaborador entra con su propia cuenta.",
      "Registra turnos, salarios y pagos de nómina.",
    ],
    tips: ["No compartas una misma cuenta entre varios cajeros.", "Revisa los permisos de descuento y anulación."],
  },
  {
    id: "negocios-fidelidad-membresias",
    title: "Fidelidad y Membresías",
    subtitle: "Negocios · Clientes frecuentes",
    keywords: ["fidelidad", "puntos", "membresías", "recompensas", "beneficios"],
    summary: "Premia a tus clientes con puntos por compra y crea membresías con beneficios exclusivos.",
    details: [
      "Define cuántos puntos otorga cada compra y qué recompensas se canjean.",
      "Crea membresías con precio mensual y descuentos para sus miembros.",
      "Los clientes ven sus puntos en la app de Tallyvine.",
    ],
    tips: ["Ofrece recompensas alcanzables en pocas visitas.", "Anuncia la membresía en la caja y en tus redes."],
  },
  {
    id: "negocios-automatizaciones",
    title: "Automatizaciones",
    subtitle: "Negocios · Flujos",
    keywords: ["automatizaciones", "recordatorios", "reglas", "mensajes", "alertas"],
    summary: "Automatiza recordatorios de fiao, avisos de reposición y mensajes a clientes.",
    details: [
      "Elige un disparador: fecha de pago, existencia mínima, cumpleaños del cliente o cierre de caja.",
      "Elige la acción: mensaje al cliente, correo o aviso al equipo.",
      "Consulta el historial de ejecuciones de cada regla.",
    ],
    tips: ["Usa un tono cordial en los recordatorios de pago.", "Desactiva las reglas que ya no uses."],
  },
  {
    id: "negocios-cuentas-vinculadas",
    title: "Organización",
    subtitle: "Negocios · Cuentas vinculadas",
    keywords: ["organización", "sucursales", "cuentas vinculadas", "perfiles", "consolidado"],
    summary: "Administra varios negocios o sucursales desde una misma cuenta y cambia de perfil en segundos.",
    details: [
      "Vincula negocios con el permiso de su titular.",
      "El selector de perfil lista todos tus negocios y empresas.",
      "Consulta reportes consolidados de todas las sucursales.",
    ],
    tips: ["Nombra cada sucursal por su ubicación.", "Revisa quién tiene acceso a cada negocio."],
  },
  {
    id: "negocios-configuracion-soporte",
    title: "Configuración y Soporte",
    subtitle: "Negocios · Ajustes",
    keywords: ["configuración", "negocio", "impuestos", "impresoras", "soporte", "apariencia"],
    summary: "Ajusta los datos del negocio, impuestos, recibos, impresoras y apariencia, y pide ayuda a soporte.",
    details: [
      "Datos del negocio, logotipo y mensaje del recibo.",
      "Impuestos, redondeo y comprobantes.",
      "Impresoras de recibos y de cocina.",
      "Modo claro u oscuro de la aplicación.",
      "Centro de ayuda y tickets de soporte.",
    ],
    tips: [
      "Prueba la impresora después de configurarla.",
      "Describe los pasos que llevaron al problema al abrir un ticket.",
    ],
  },
];

export const DOCUMENTATION_BLOCKS: readonly DocumentationBlock[] = [
  {
    id: "supplier",
    title: "Proveedores / Empresas",
    description: "Módulos para distribuidores, mayoristas y empresas que venden a otros negocios.",
    entries: supplierEntries,
  },
  {
    id: "business",
    title: "Negocios",
    description: "Módulos para colmados, tiendas, restaurantes y comercios que venden al público.",
    entries: businessEntries,
  },
];
