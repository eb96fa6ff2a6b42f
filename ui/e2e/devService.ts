import { spawn } from 'node:child_process';
import { accessSync, constants } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { buildDir } from './browserHost';

/** The development service of the build folder. */
export const devServicePath = join(buildDir, 'quillora-devservice');

export function devServiceAvailable(): boolean {
  try {
    accessSync(devServicePath, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

export interface DevService {
  /** "http://127.0.0.1:PORT", without a trailing slash. */
  base: string;
  /** The e-mail codes handed out and not yet used, by address. */
  emailCodes(): Promise<Record<string, string>>;
  reset(): Promise<void>;
  stop(): Promise<void>;
}

/** The ready account of the development service. */
export const DEMO_ACCOUNT = { email: 'demo@quillora.test', password: 'demo1234' };

/** Starts the development service on a free loopback port. */
export async function startDevService(): Promise<DevService> {
  const child = spawn(devServicePath, ['--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  child.stderr!.resume();
  const lines = createInterface({ input: child.stdout! });
  const base = await new Promise<string>((done, fail) => {
    const limit = setTimeout(() => fail(new Error('development service printed no address')), 15_000);
    child.once('exit', (code) => fail(new Error(`development service exited early (code ${code})`)));
    lines.once('line', (line) => {
      clearTimeout(limit);
      done(line.trim().replace(/\/+$/, ''));
    });
  });
  child.stdout!.resume();
  const exited = new Promise<void>((done) => child.once('exit', () => done()));
  return {
    base,
    emailCodes: async () => (await fetch(base + '/__dev/email-codes')).json() as Promise<Record<string, string>>,
    reset: async () => {
      await fetch(base + '/__dev/reset', { method: 'POST' });
    },
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}
