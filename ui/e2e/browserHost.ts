import { spawn, type ChildProcess } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export const uiDir = fileURLToPath(new URL('..', import.meta.url));

/** The build folder the suites test and write into: $QUILLORA_BUILD_DIR, else ../build. */
export const buildDir = resolve(uiDir, process.env.QUILLORA_BUILD_DIR ?? '../build');
/** Where the suites keep their screenshots. */
export const screenshotDir = join(buildDir, 'screenshots');

/** The browser host executable: $QUILLORA_BROWSER_HOST, else the build folder's quillora-browser. */
export const browserHostPath = resolve(uiDir, process.env.QUILLORA_BROWSER_HOST ?? join(buildDir, 'quillora-browser'));

export function browserHostAvailable(): boolean {
  try {
    accessSync(browserHostPath, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

export interface BrowserHost {
  /**
   * The address exactly as the host printed it on its first line, e.g.
   * "http://127.0.0.1:41234/?secret=…": open this, never an address rebuilt from the port. Its
   * secret works once: opening it sets the session cookie of that browser context and answers
   * with the page, which keeps the run's key in its origin's local storage. Other pages of the
   * same context (browser.newContext() then context.newPage() for each page; browser.newPage()
   * makes a context per page) then open any address of the host; a fresh context or a plain
   * fetch gets 403. The page's calls and the test routes need the key besides the cookie (see
   * Session.testRoute).
   */
  url: string;
  /** The host's origin without a trailing slash. */
  origin: string;
  process: ChildProcess;
  /** The fresh per-user folders the host runs with. */
  dirs: { data: string; config: string; state: string };
  /** Everything the host wrote to standard error so far, for failure messages. */
  stderr(): string;
  /** Ends the host with SIGTERM and removes its folders (unless the caller gave them). */
  stop(): Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
  /** Settles when the host process has ended by itself or by stop(). */
  exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
}

export interface StartOptions {
  /** Extra command-line arguments after "--port 0", e.g. ["--test-hooks"]. */
  args?: string[];
  /** Per-user folders to run with (kept after stop), e.g. to start a second run on the same data. */
  root?: string;
  /** How long the host may take to print its address before it counts as hung. */
  startupLimitMs?: number;
}

const ADDRESS_LINE = /^http:\/\/127\.0\.0\.1:(\d+)\/\?secret=[0-9a-f]+$/;

/**
 * Starts the browser host on a free port with empty per-user folders, so a
 * run never touches the developer's real library or settings. The host's
 * first line on standard output is the address it listens on.
 */
export async function startBrowserHost(options: StartOptions = {}): Promise<BrowserHost> {
  const ownRoot = options.root === undefined;
  const root = options.root ?? mkdtempSync(join(tmpdir(), 'quillora-e2e-'));
  const dirs = { data: join(root, 'data'), config: join(root, 'config'), state: join(root, 'state') };

  const child = spawn(browserHostPath, ['--port', '0', ...(options.args ?? [])], {
    env: {
      ...process.env,
      XDG_DATA_HOME: dirs.data,
      XDG_CONFIG_HOME: dirs.config,
      XDG_STATE_HOME: dirs.state,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });

  let stderrText = '';
  child.stderr!.setEncoding('utf8');
  child.stderr!.on('data', (chunk: string) => {
    stderrText += chunk;
  });

  const exited = new Promise<{ code: number | null; signal: NodeJS.Signals | null }>((done) => {
    child.once('exit', (code, signal) => done({ code, signal }));
  });

  async function stop() {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      // A host that ignores SIGTERM must not outlive the test run.
      const force = setTimeout(() => child.kill('SIGKILL'), 10_000);
      try {
        return await exited;
      } finally {
        clearTimeout(force);
        if (ownRoot) rmSync(root, { recursive: true, force: true });
      }
    }
    if (ownRoot) rmSync(root, { recursive: true, force: true });
    return exited;
  }

  const lines = createInterface({ input: child.stdout! });
  const url = await new Promise<string>((resolveUrl, reject) => {
    const limit = setTimeout(() => {
      fail(new Error(`browser host printed no address within ${options.startupLimitMs ?? 20_000} ms`));
    }, options.startupLimitMs ?? 20_000);

    function fail(error: Error) {
      clearTimeout(limit);
      void stop().then(() => reject(new Error(`${error.message}\n--- host stderr ---\n${stderrText}`)));
    }

    child.once('error', (error) => fail(error));
    child.once('exit', (code, signal) => fail(new Error(`browser host exited early (code ${code}, signal ${signal})`)));
    lines.once('line', (line) => {
      clearTimeout(limit);
      if (ADDRESS_LINE.test(line.trim())) resolveUrl(line.trim());
      else fail(new Error(`unexpected first line from the browser host: ${JSON.stringify(line)}`));
    });
  });
  // Keep reading standard output so the host never blocks on a full pipe.
  child.stdout!.resume();

  return { url, origin: new URL(url).origin, process: child, dirs, stderr: () => stderrText, stop, exited };
}
