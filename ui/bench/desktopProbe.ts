import { spawn } from 'node:child_process';
import { closeSync, existsSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { DesktopApp } from '../e2e/desktop/desktopApp';
import { programPath } from '../e2e/desktop/desktopApp';

export interface ProbeOptions<T> {
  /** The body of an async function run in the page once it has loaded; its value is the result. */
  script: string;
  /** A script run at the start of the page, before the page's own scripts. */
  startScript?: string;
  /** How long the probe may take, from the program's start. */
  limitMs: number;
  /** Called about every `everyMs` (default 1000) while the probe runs, with the program's id. */
  sample?: (pid: number) => void;
  everyMs?: number;
  /** Called once the result is there, before the program is ended (`spawnedAt`: when it was started). */
  beforeEnd?: (pid: number, result: T, spawnedAt: number) => Promise<void> | void;
}

export interface ProbeRun<T> {
  result: T;
  /** When the program was started (Date.now()). */
  spawnedAt: number;
}

/**
 * Runs the desktop test program once on `app`'s desktop and profile, driven by a script in its
 * page (the test program's probe) instead of WebDriver, and ends it once the script's result is
 * there. A result of the shape {probe_error} or {error} fails the run with the program's log.
 */
export async function runProbe<T>(app: DesktopApp, options: ProbeOptions<T>): Promise<ProbeRun<T>> {
  const work = mkdtempSync(join(tmpdir(), 'quillora-bench-probe-'));
  const script = join(work, 'probe.js');
  const out = join(work, 'probe.json');
  writeFileSync(script, options.script);
  let startScript: string | undefined;
  if (options.startScript) {
    startScript = join(work, 'start.js');
    writeFileSync(startScript, options.startScript);
  }
  const logFile = join(work, 'program.log');
  const log = openSync(logFile, 'a');
  const spawnedAt = Date.now();
  const child = spawn(programPath, [], {
    env: app.probeEnv({ script, out, startScript }),
    stdio: ['ignore', log, log],
  });
  closeSync(log);
  const exited = new Promise((done) => child.once('exit', done));
  const programLog = () => readFileSync(logFile, 'utf8');
  try {
    const limit = spawnedAt + options.limitMs;
    while (!existsSync(out)) {
      if (child.exitCode !== null || Date.now() > limit)
        throw new Error(`the probe gave no result within ${options.limitMs} ms\n${programLog()}`);
      options.sample?.(child.pid!);
      await new Promise((done) => setTimeout(done, options.everyMs ?? 1000));
    }
    const text = readFileSync(out, 'utf8');
    const result = JSON.parse(text) as T | { probe_error: string } | { error: string };
    if (result && typeof result === 'object' && ('probe_error' in result || 'error' in result))
      throw new Error(`the probe failed: ${text}\n${programLog()}`);
    await options.beforeEnd?.(child.pid!, result as T, spawnedAt);
    return { result: result as T, spawnedAt };
  } finally {
    child.kill('SIGTERM');
    const force = setTimeout(() => child.kill('SIGKILL'), 10_000);
    await exited;
    clearTimeout(force);
    rmSync(work, { recursive: true, force: true });
  }
}

/** A probe script's helpers: polling with a limit and sleeping, for the scripts' first lines. */
export const PROBE_HELPERS = `
const until = (test, ms) => new Promise((resolve) => {
  const start = Date.now();
  const poll = () => (test() || Date.now() - start > ms ? resolve(test()) : setTimeout(poll, 50));
  poll();
});
const sleep = (s) => new Promise((done) => setTimeout(done, s * 1000));
`;
