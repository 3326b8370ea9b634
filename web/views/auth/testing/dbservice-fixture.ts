// Starts the database-service fixture (tests/fixtures/dbservice, Python standard
// library only) as a child process, for tests that run the real client library
// against the service's wire forms.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

const FIXTURE_DIR = path.resolve(__dirname, "../../../../tests/fixtures/dbservice");
export const FIXTURE_ANON_KEY = "test-anon-key";

export interface FixtureRequest {
  method: string;
  path: string;
  query: string;
  user: string | null;
  table?: string;
  rows?: Record<string, unknown>[];
}

export interface DbServiceFixture {
  origin: string;
  /** Calls a control route of the fixture (under /__fixture/). */
  control<T = unknown>(route: string, body?: unknown): Promise<T>;
  requests(): Promise<FixtureRequest[]>;
  stop(): Promise<void>;
}

/** The Python interpreter: Debian's own, where the test machines have a second one first on PATH. */
function python(): string {
  return process.env.TALLYVINE_PYTHON ?? "/usr/bin/python3";
}

export async function startDbServiceFixture(seed: unknown): Promise<DbServiceFixture> {
  const dir = mkdtempSync(path.join(tmpdir(), "tv-dbservice-"));
  const seedFile = path.join(dir, "seed.json");
  writeFileSync(seedFile, JSON.stringify(seed));
  const child: ChildProcess = spawn(python(), [FIXTURE_DIR, "--port", "0", "--seed", seedFile], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let errors = "";
  child.stderr?.on("data", (chunk: Buffer) => {
    errors += chunk.toString();
  });
  const origin = await new Promise<string>((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`the fixture did not start: ${errors}`)), 15_000);
    child.stdout?.on("data", (chunk: Buffer) => {
      out += chunk.toString();
      const match = /listening (\S+)/.exec(out);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the fixture ended with ${code}: ${errors}`));
    });
  });
  const control = async <T>(route: string, body?: unknown): Promise<T> => {
    const response = await fetch(`${origin}/__fixture/${route}`, {
      method: body === undefined ? "GET" : "POST",
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`fixture ${route}: ${response.status} ${await response.text()}`);
    return (await response.json()) as T;
  };
  return {
    origin,
    control,
    requests: () => control<FixtureRequest[]>("requests"),
    stop: () =>
      new Promise<void>((resolve) => {
        child.once("exit", () => {
          rmSync(dir, { recursive: true, force: true });
          resolve();
        });
        child.kill("SIGTERM");
      }),
  };
}
