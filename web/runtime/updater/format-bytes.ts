const UNITS = ["B", "KB", "MB", "GB"] as const;

/**
 * A byte count for people: 500 B, 1.5 KB, 10 MB. Units step by 1024; one decimal
 * below 10 of a unit larger than B. Anything that is not a positive number reads
 * as "0 B".
 */
export function formatBytes(bytes: number): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return "0 B";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const decimals = value >= 10 || unit === 0 ? 0 : 1;
  return `${value.toFixed(decimals)} ${UNITS[unit]}`;
}
