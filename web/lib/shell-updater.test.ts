import { afterEach, describe, expect, it, vi } from "vitest";
import {
  checkForAppUpdate,
  downloadAndInstallAppUpdate,
  downloadAppUpdate,
  installAppUpdate,
  INVALID_UPDATE_ANSWER,
  type AppUpdateDownloadEvent,
} from "./shell";

type Handler = (event: { event: string; payload: unknown }) => void;

/** A fake shell that logs calls and listener changes in one ordered list. */
function installShell(
  answer: (command: string, args: Record<string, unknown>, emit: (payload: unknown) => void) => unknown,
) {
  const log: string[] = [];
  const handlers = new Map<string, Handler>();
  const emit = (payload: unknown) => {
    for (const [event, handler] of handlers) handler({ event, payload });
  };
  window.__TALLYVINE__ = {
    invoke: vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
      log.push(`invoke ${command}`);
      return answer(command, args, emit);
    }),
    listen: vi.fn(async (event: string, handler: Handler) => {
      log.push("listen");
      handlers.set(event, handler);
      return async () => {
        log.push("unlisten");
        handlers.delete(event);
      };
    }),
    emit: vi.fn(),
    emitTo: vi.fn(),
  };
  return { log, handlers, emit };
}

afterEach(() => {
  delete window.__TALLYVINE__;
});

describe("update check", () => {
  it.each<{ name: string; answer: unknown; expected: unknown }>([
    { name: "no newer version", answer: null, expected: null },
    {
      name: "a newer version",
      answer: {
        id: 3,
        version: "1.0.1",
        currentVersion: "1.0.0",
        date: "2026-12-14T10:00:00Z",
        body: "Arreglos",
        rawJson: { version: "1.0.1" },
      },
      expected: {
        id: 3,
        version: "1.0.1",
        currentVersion: "1.0.0",
        date: "2026-12-14T10:00:00Z",
        body: "Arreglos",
        rawJson: { version: "1.0.1" },
      },
    },
    {
      name: "optional fields missing",
      answer: { id: 3, version: "1.0.1" },
      expected: { id: 3, version: "1.0.1", currentVersion: "", date: "", body: "", rawJson: {} },
    },
    { name: "no id", answer: { version: "1.0.1" }, expected: INVALID_UPDATE_ANSWER },
    { name: "an empty version", answer: { id: 3, version: " " }, expected: INVALID_UPDATE_ANSWER },
    { name: "not a record", answer: "1.0.1", expected: INVALID_UPDATE_ANSWER },
  ])("$name", async ({ answer, expected }) => {
    installShell(() => answer);
    const result = checkForAppUpdate();
    if (expected === INVALID_UPDATE_ANSWER) await expect(result).rejects.toThrow(INVALID_UPDATE_ANSWER);
    else await expect(result).resolves.toEqual(expected);
  });

  it("passes the shell's failure text on", async () => {
    installShell(() => {
      throw new Error("updater not available");
    });
    await expect(checkForAppUpdate()).rejects.toThrow("updater not available");
  });
});

describe("download", () => {
  it("listens before the call, names the event in it, and stops listening after", async () => {
    let args: Record<string, unknown> = {};
    const { log, handlers } = installShell((command, given, emit) => {
      args = given;
      emit({ event: "Started", data: { contentLength: 2048 } });
      emit({ event: "Progress", data: { chunkLength: 1024 } });
      emit({ event: "Progress", data: { chunkLength: "mucho" } });
      emit({ event: "Surprise" });
      emit({ event: "Progress", data: { chunkLength: 1024 } });
      emit({ event: "Finished" });
      return null;
    });
    const seen: AppUpdateDownloadEvent[] = [];
    await downloadAndInstallAppUpdate(4, (event) => seen.push(event));
    expect(log).toEqual(["listen", "invoke updater.download_and_install", "unlisten"]);
    expect(args.id).toBe(4);
    expect(args.event).toMatch(/^[\w:/-]+$/);
    expect(handlers.size).toBe(0);
    expect(seen).toEqual([
      { event: "Started", data: { contentLength: 2048 } },
      { event: "Progress", data: { chunkLength: 1024 } },
      { event: "Progress", data: { chunkLength: 1024 } },
      { event: "Finished" },
    ]);
  });

  it("gives each download its own event", async () => {
    const names: unknown[] = [];
    installShell((_command, args) => names.push(args.event));
    await downloadAppUpdate(4, () => undefined);
    await downloadAppUpdate(4, () => undefined);
    expect(new Set(names).size).toBe(2);
  });

  it("reads an unknown or nonsensical total as unknown", async () => {
    installShell((_command, _args, emit) => {
      emit({ event: "Started", data: { contentLength: null } });
      emit({ event: "Started", data: { contentLength: -1 } });
      emit({ event: "Started" });
    });
    const seen: AppUpdateDownloadEvent[] = [];
    await downloadAppUpdate(1, (event) => seen.push(event));
    expect(seen).toEqual(Array(3).fill({ event: "Started", data: { contentLength: null } }));
  });

  it("stops listening on failure and drops what arrives late", async () => {
    const { log } = installShell(() => {
      throw new Error("La firma del paquete no es válida.");
    });
    const onEvent = vi.fn();
    await expect(downloadAndInstallAppUpdate(2, onEvent)).rejects.toThrow("La firma del paquete no es válida.");
    expect(log.at(-1)).toBe("unlisten");
    // A notification the shell had already queued reaches the handler itself.
    const handler = vi.mocked(window.__TALLYVINE__!.listen).mock.calls[0][1];
    handler({ event: "late", id: 1, payload: { event: "Finished" } });
    expect(onEvent).not.toHaveBeenCalled();
  });

  it("installs a downloaded update by its id", async () => {
    const shell = installShell(() => null);
    await installAppUpdate(5);
    expect(shell.log).toEqual(["invoke updater.install"]);
    expect(vi.mocked(window.__TALLYVINE__!.invoke)).toHaveBeenCalledWith("updater.install", { id: 5 });
  });
});
