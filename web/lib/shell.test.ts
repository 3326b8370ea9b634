import { afterEach, describe, expect, it, vi } from "vitest";
import { appVersion, emit, hasShellGlobals, invoke, listen, openUrl, restartApp, unlisten } from "./shell";

function installShell(overrides: Partial<NonNullable<Window["__TALLYVINE__"]>> = {}) {
  const shell = {
    invoke: vi.fn(async () => "hecho" as unknown),
    listen: vi.fn(async () => vi.fn()),
    emit: vi.fn(async () => {}),
    emitTo: vi.fn(async () => {}),
    ...overrides,
  };
  window.__TALLYVINE__ = shell;
  return shell;
}

afterEach(() => {
  delete window.__TALLYVINE__;
});

describe("shell API", () => {
  it("passes a command and its arguments to the shell and returns its answer", async () => {
    const shell = installShell();
    await expect(invoke<string>("open_external_url", { url: "https://tallyvine.com" })).resolves.toBe("hecho");
    expect(shell.invoke).toHaveBeenCalledWith("open_external_url", { url: "https://tallyvine.com" });
  });

  it("hands back the shell's refusal text", async () => {
    installShell({ invoke: vi.fn(async () => Promise.reject("URL externa no permitida")) });
    await expect(invoke("open_external_url", { url: "file:///etc" })).rejects.toBe("URL externa no permitida");
  });

  it("registers and removes a listener", async () => {
    const stop = vi.fn();
    const shell = installShell({ listen: vi.fn(async () => stop) });
    const handler = vi.fn();
    const unlistenFn = await listen("tallyvine:desktop-navigate", handler);
    expect(shell.listen).toHaveBeenCalledWith("tallyvine:desktop-navigate", handler);
    unlisten(unlistenFn);
    expect(stop).toHaveBeenCalledTimes(1);
    expect(() =>
      unlisten(() => {
        throw new Error("gone");
      }),
    ).not.toThrow();
  });

  it.each([
    { name: "invoke", call: () => invoke("x") },
    { name: "listen", call: () => listen("x", () => {}) },
    { name: "emit", call: () => emit("x") },
  ])("$name rejects outside the shell", async ({ call }) => {
    expect(hasShellGlobals()).toBe(false);
    await expect(call()).rejects.toThrow();
  });

  it("emits through the shell when it offers events from the page", async () => {
    const shellEmit = vi.fn(async () => {});
    installShell({ emit: shellEmit });
    expect(hasShellGlobals()).toBe(true);
    await emit("tallyvine:desktop-updater-status", { status: "idle" });
    expect(shellEmit).toHaveBeenCalledWith("tallyvine:desktop-updater-status", { status: "idle" });
  });

  it.each([
    { name: "a version", answer: "1.4.2", expected: "1.4.2" },
    { name: "an empty version", answer: "  ", expected: null },
    { name: "no version at all", answer: null, expected: null },
  ])("reads the application version: $name", async ({ answer, expected }) => {
    const shell = installShell({ invoke: vi.fn(async () => answer as unknown) });
    const version = appVersion();
    if (expected === null) await expect(version).rejects.toThrow();
    else await expect(version).resolves.toBe(expected);
    expect(shell.invoke).toHaveBeenCalledWith("app.version", undefined);
  });

  it("restarts the application and opens addresses through the shell's own operations", async () => {
    const shell = installShell();
    await restartApp();
    await openUrl("mailto:soporte@tallyvine.com");
    expect(vi.mocked(shell.invoke).mock.calls).toEqual([
      ["process.restart", undefined],
      ["opener.open_url", { url: "mailto:soporte@tallyvine.com" }],
    ]);
  });
});
