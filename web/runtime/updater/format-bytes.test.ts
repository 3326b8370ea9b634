import { describe, expect, it } from "vitest";
import { formatBytes } from "./format-bytes";

describe("byte sizes", () => {
  it.each([
    ["zero", 0, "0 B"],
    ["negative", -5, "0 B"],
    ["not a number", Number.NaN, "0 B"],
    ["infinite", Number.POSITIVE_INFINITY, "0 B"],
    ["bytes", 500, "500 B"],
    ["just below a kilobyte", 1023, "1023 B"],
    ["one kilobyte", 1024, "1.0 KB"],
    ["one and a half kilobytes", 1536, "1.5 KB"],
    ["two kilobytes", 2048, "2.0 KB"],
    ["ten kilobytes, no decimal", 10240, "10 KB"],
    ["ten megabytes", 10485760, "10 MB"],
    ["a gigabyte and a half", 1.5 * 1024 ** 3, "1.5 GB"],
    ["no unit above gigabytes", 2048 * 1024 ** 3, "2048 GB"],
  ])("%s", (_name, bytes, expected) => {
    expect(formatBytes(bytes)).toBe(expected);
  });
});
