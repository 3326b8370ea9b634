import { afterEach, describe, expect, it, vi } from "vitest";
import { clearStaleAuthStorage, resolveDesktopOAuthRedirect, webSignInUrl } from "./oauth";

const ORIGIN = window.location.origin;
const SUPPLIER_RETURN = "/auth/callback?next=%2Fregister%2Fsupplier%3Ffrom%3Doauth";

afterEach(() => {
  vi.unstubAllEnvs();
  window.localStorage.clear();
  window.sessionStorage.clear();
});

describe("resolveDesktopOAuthRedirect", () => {
  it.each([
    {
      name: "the business buttons use the bare loopback address",
      setting: "",
      returnTo: undefined,
      result: { redirectTo: "http://127.0.0.1:17654/auth/callback?state=st", useNativeDesktopOAuth: true },
    },
    {
      name: "the supplier buttons carry their next route to the loopback address",
      setting: "",
      returnTo: SUPPLIER_RETURN,
      result: {
        redirectTo: "http://127.0.0.1:17654/auth/callback?next=%2Fregister%2Fsupplier%3Ffrom%3Doauth&state=st",
        useNativeDesktopOAuth: true,
      },
    },
    {
      name: "a key the setting already has keeps the setting's value",
      setting: " http://127.0.0.1:17654/auth/callback?next=%2Fmine ",
      returnTo: SUPPLIER_RETURN,
      result: { redirectTo: "http://127.0.0.1:17654/auth/callback?next=%2Fmine&state=st", useNativeDesktopOAuth: true },
    },
    {
      name: "no setting or return address replaces the sign-in's state",
      setting: "http://127.0.0.1:17654/auth/callback?state=fixed",
      returnTo: "/auth/callback?state=chosen",
      result: { redirectTo: "http://127.0.0.1:17654/auth/callback?state=st", useNativeDesktopOAuth: true },
    },
    {
      name: "a setting that is not a URL runs the flow in the window, back to the local callback",
      setting: "not a url",
      returnTo: SUPPLIER_RETURN,
      result: { redirectTo: `${ORIGIN}${SUPPLIER_RETURN}&state=st`, useNativeDesktopOAuth: false },
    },
  ])("$name", ({ setting, returnTo, result }) => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_OAUTH_LOOPBACK_REDIRECT_URL", setting);
    expect(resolveDesktopOAuthRedirect(returnTo, "st")).toEqual(result);
  });
});

describe("webSignInUrl", () => {
  it("fails without a hosted origin", () => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", "  ");
    expect(() => webSignInUrl("st", "google")).toThrow();
  });

  it("encodes the return address, with the sign-in's state in its query, as a query value", () => {
    vi.stubEnv("NEXT_PUBLIC_DESKTOP_WEB_ORIGIN", "https://app.example.test/");
    const url = webSignInUrl("a+b/c");
    expect(url).toBe(
      "https://app.example.test/login?desktop_callback=tallyvine%3A%2F%2Fauth%2Fcallback%3Fstate%3Da%252Bb%252Fc",
    );
    const callback = new URL(new URL(url).searchParams.get("desktop_callback")!);
    expect(callback.searchParams.get("state")).toBe("a+b/c");
  });
});

describe("clearStaleAuthStorage", () => {
  it("removes every stored session of any project and leaves everything else", () => {
    vi.stubEnv("NEXT_PUBLIC_SUPABASE_URL", "https://abcdefghijklmnopqrst.supabase.co");
    const kept = ["sb-abcdefghijklmnopqrst-auth-token-code-verifier", "theme", "sb-other", "x-auth-token"];
    for (const key of [...kept, "sb-abcdefghijklmnopqrst-auth-token", "sb-old-project-auth-token", "sb--auth-token"]) {
      window.localStorage.setItem(key, "v");
    }
    window.sessionStorage.setItem("sb-abcdefghijklmnopqrst-auth-token", "v");
    document.cookie = "sb-abcdefghijklmnopqrst-auth-token=base64-xyz; Path=/";
    clearStaleAuthStorage();
    expect(Object.keys(window.localStorage).sort()).toEqual([...kept].sort());
    expect(window.sessionStorage.length).toBe(0);
    expect(document.cookie).toContain("sb-abcdefghijklmnopqrst-auth-token=base64-xyz");
    document.cookie = "sb-abcdefghijklmnopqrst-auth-token=; Max-Age=0; Path=/";
  });

  it("never fails, also with a project URL that does not parse or a storage that refuses", () => {
    vi.stubEnv("NEXT_PUBLIC_SUPABASE_URL", "::");
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(() => {
      throw new Error("denied");
    });
    window.localStorage.setItem("sb-x-auth-token", "v");
    expect(() => clearStaleAuthStorage()).not.toThrow();
  });
});
