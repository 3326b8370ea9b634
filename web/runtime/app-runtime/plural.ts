/** The letter s for every count except exactly 1. */
export function pluralS(count: number): string {
  return count === 1 ? "" : "s";
}
