import { spawn, type ChildProcess } from 'node:child_process';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { uiDir } from './browserHost';

/** The development service: $QUILLORA_DEVSERVICE, else quillora-devservice in the build folder. */
export const devServicePath = resolve(
  uiDir,
  process.env.QUILLORA_DEVSERVICE ?? `${process.env.QUILLORA_BUILD_DIR ?? '../build'}/quillora-devservice`,
);

export interface DevService {
  /** Its base address without the closing slash, e.g. "http://127.0.0.1:41234". */
  url: string;
  process: ChildProcess;
  /** What it printed so far (the e-mail codes among it). */
  output(): string;
  stop(): Promise<void>;
}

/**
 * Starts the development service on a free loopback port; its first line is
 * the address it serves. Its output is kept, not shown.
 */
export async function startDevService(startupLimitMs = 20_000): Promise<DevService> {
  const child = spawn(devServicePath, ['--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let text = '';
  child.stderr!.setEncoding('utf8');
  child.stderr!.on('data', (chunk: string) => (text += chunk));
  const exited = new Promise<void>((done) => child.once('exit', () => done()));
  async function stop() {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
  }
  const lines = createInterface({ input: child.stdout! });
  const first = await new Promise<string>((done, fail) => {
    const limit = setTimeout(() => fail(new Error(`the development service printed no address within ${startupLimitMs} ms\n${text}`)), startupLimitMs);
    child.once('error', (error) => fail(error));
    child.once('exit', (code) => fail(new Error(`the development service exited early (code ${code})\n${text}`)));
    lines.once('line', (line) => {
      clearTimeout(limit);
      done(line.trim());
    });
  });
  lines.on('line', (line) => (text += `${line}\n`));
  if (!/^http:\/\/127\.0\.0\.1:\d+\/$/.test(first)) {
    await stop();
    throw new Error(`unexpected first line from the development service: ${JSON.stringify(first)}`);
  }
  return { url: first.replace(/\/$/, ''), process: child, output: () => text, stop };
}
