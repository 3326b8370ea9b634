// The tagline the start page opens with, in its first script; the others follow
// with ./taglines once the page has mounted, well before the first change at 1.8 s.
export const FIRST_TAGLINE = ["Decisiones de negocio respaldadas por datos", "Analítica en tiempo real"] as const;
