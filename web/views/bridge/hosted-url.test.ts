import { describe, expect, it } from "vitest";
import { hostedUrl, normaliseOrigin } from "./hosted-url";

const pos = { pathname: "/pos/", search: "", hash: "" };

describe("normaliseOrigin", () => {
  it.each([
    { name: "clean origin", raw: "https://app.example.test", want: "https://app.example.test" },
    { name: "surrounding spaces", raw: "  https://app.example.test \n", want: "https://app.example.test" },
    { name: "one trailing slash", raw: "https://app.example.test/", want: "https://app.example.test" },
    {
      name: "only one trailing slash is removed",
      raw: "https://app.example.test//",
      want: "https://app.example.test/",
    },
    { name: "spaces around a trailing slash", raw: " https://app.example.test/ ", want: "https://app.example.test" },
    { name: "empty", raw: "", want: "" },
    { name: "white space only", raw: "   ", want: "" },
    { name: "a lone slash", raw: "/", want: "" },
    { name: "unset", raw: undefined, want: "" },
  ])("$name", ({ raw, want }) => {
    expect(normaliseOrigin(raw)).toBe(want);
  });
});

describe("hostedUrl", () => {
  it.each([
    {
      name: "query and fragment carried over unchanged, the export's slash dropped from the route",
      origin: "https://app.example.test",
      location: { pathname: "/pos/", search: "?tab=history", hash: "#ventas" },
      want: "https://app.example.test/pos?tab=history#ventas",
    },
    {
      name: "nested route without query",
      origin: "https://app.example.test",
      location: { pathname: "/supplier/my-team/payroll/", search: "", hash: "" },
      want: "https://app.example.test/supplier/my-team/payroll",
    },
    {
      name: "encoded characters are not decoded again",
      origin: "https://app.example.test",
      location: { pathname: "/inventory/", search: "?q=caf%C3%A9&x=a%20b", hash: "#a%2Fb" },
      want: "https://app.example.test/inventory?q=caf%C3%A9&x=a%20b#a%2Fb",
    },
    {
      name: "origin with spaces",
      origin: "  https://app.example.test  ",
      location: pos,
      want: "https://app.example.test/pos",
    },
    {
      name: "origin with a trailing slash",
      origin: "https://app.example.test/",
      location: pos,
      want: "https://app.example.test/pos",
    },
    {
      name: "origin with a port",
      origin: "http://127.0.0.1:17620",
      location: pos,
      want: "http://127.0.0.1:17620/pos",
    },
    {
      name: "a route reached without the slash stays as it is",
      origin: "https://app.example.test",
      location: { pathname: "/register/supplier", search: "?from=oauth", hash: "" },
      want: "https://app.example.test/register/supplier?from=oauth",
    },
    {
      name: "the slash after a client-side navigation is dropped",
      origin: "https://app.example.test",
      location: { pathname: "/register/supplier/", search: "?from=oauth", hash: "" },
      want: "https://app.example.test/register/supplier?from=oauth",
    },
    {
      name: "only the one slash of the export is dropped",
      origin: "https://app.example.test",
      location: { pathname: "/select-profile//", search: "", hash: "" },
      want: "https://app.example.test/select-profile/",
    },
    {
      name: "the root stays the root",
      origin: "https://app.example.test",
      location: { pathname: "/", search: "", hash: "" },
      want: "https://app.example.test/",
    },
    { name: "empty origin does not forward", origin: "", location: pos, want: null },
    { name: "blank origin does not forward", origin: "  ", location: pos, want: null },
  ])("$name", ({ origin, location, want }) => {
    expect(hostedUrl(origin, location)).toBe(want);
  });
});
