// The start page's taglines, in the order they are shown: the text and the
// smaller line beneath it.
import { FIRST_TAGLINE } from "./first-tagline";

export const TAGLINES: ReadonlyArray<readonly [string, string]> = [
  FIRST_TAGLINE,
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
