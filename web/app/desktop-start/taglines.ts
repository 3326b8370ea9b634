// The start page's taglines, in the order they are shown: the text and the
// smaller line beneath it.
export const TAGLINES: ReadonlyArray<readonly [string, string]> = [
  ["Decisiones de negocio respaldadas por datos", "Analítica en tiempo real"],
  ["Operaciones al límite de la eficiencia", "Automatización inteligente"],
  ["Tu red de proveedores, siempre conectada", "Pedidos B2B sin fricción"],
  ["Del pedido a la entrega, sin interrupciones", "Logística y trazabilidad"],
  ["Inventario preciso. Ventas maximizadas.", "Control operativo total"],
  ["Fideliza clientes. Escala tu negocio.", "Programa de lealtad integrado"],
  ["Facturación, cobranza y pagos en segundos", "Flujo de caja optimizado"],
  ["Plataforma construida para el comercio moderno", "Desktop · Tablet · Nube"],
  ["Cada dato cuenta para maximizar tu rentabilidad", "Reportes ejecutivos"],
  ["Del negocio local a la escala empresarial", "Tallyvine crece contigo"],
];
