import { execFile, spawn, type ChildProcess } from 'node:child_process';
import {
  accessSync,
  constants,
  mkdirSync,
  mkdtempSync,
  openSync,
  closeSync,
  readdirSync,
  readFileSync,
  rmSync,
  cpSync,
  renameSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import type { Readable } from 'node:stream';
import { buildDir } from '../browserHost';
import { devServicePath, startDevService, type DevService } from '../devService';
import type { DialogCall } from '../scenarios/run';
import { NullSink } from './pulse';

export { buildDir };
/** The desktop program of a test build: the released one with the test probe and automation. */
export const programPath = join(buildDir, 'quillora-test');
export const webDriverPath = process.env.WEBKIT_WEBDRIVER ?? 'WebKitWebDriver';
/** Logs of every process a suite started, kept for a look after a failure. */
export const logDir = join(buildDir, 'e2e-desktop-logs');

function onPath(command: string): boolean {
  if (command.includes('/')) return isExecutable(command);
  return (process.env.PATH ?? '').split(delimiter).some((dir) => isExecutable(join(dir, command)));
}

function isExecutable(path: string): boolean {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

/**
 * Why the desktop suites cannot run here, or null when they can: the test
 * program must be built (QUILLORA_DESKTOP_TEST_PROGRAM), and Xvfb and
 * WebKitWebDriver (Debian's webkit2gtk-driver) must be installed.
 */
export function desktopUnavailable(): string | null {
  if (!isExecutable(programPath))
    return `no test program at ${programPath} (configure with -DQUILLORA_DESKTOP_TEST_PROGRAM=ON)`;
  if (!isExecutable(devServicePath)) return `no development service at ${devServicePath}`;
  if (!onPath('Xvfb')) return 'Xvfb is missing';
  if (!onPath(webDriverPath)) return `${webDriverPath} is missing (Debian package webkit2gtk-driver)`;
  for (const [tool, pkg] of [
    ['dbus-daemon', 'dbus-daemon'],
    ['pulseaudio', 'pulseaudio'],
    ['pactl', 'pulseaudio-utils'],
    ['parec', 'pulseaudio-utils'],
    ['sox', 'sox'],
    ['gst-launch-1.0', 'gstreamer1.0-tools'],
  ])
    if (!onPath(tool)) return `${tool} is missing (Debian package ${pkg})`;
  return null;
}

/** A free loopback port. Another process may take it before it is used, which the callers accept. */
export function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => (typeof address === 'object' && address ? done(address.port) : fail(new Error('no port'))));
    });
  });
}

/** One started process: its output goes to a log file; stop() ends it and waits. */
export class Started {
  readonly exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;

  constructor(
    readonly name: string,
    readonly child: ChildProcess,
    readonly logFile: string,
  ) {
    this.exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
  }

  get running(): boolean {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  log(): string {
    try {
      return readFileSync(this.logFile, 'utf8');
    } catch {
      return '';
    }
  }

  /** SIGTERM, then SIGKILL if the process is still there after `graceMs`. */
  async stop(graceMs = 10_000): Promise<{ code: number | null; signal: NodeJS.Signals | null }> {
    if (this.running) {
      this.child.kill('SIGTERM');
      const force = setTimeout(() => this.child.kill('SIGKILL'), graceMs);
      try {
        return await this.exited;
      } finally {
        clearTimeout(force);
      }
    }
    return this.exited;
  }
}

let serial = 0;

/** Starts `command` with its standard output and error in `<workDir>/<name>-N.log`. */
function start(
  name: string,
  command: string,
  args: string[],
  env: NodeJS.ProcessEnv,
  workDir: string,
  { extraFd = false } = {},
): Started {
  const logFile = join(workDir, `${name}-${++serial}.log`);
  const fd = openSync(logFile, 'a');
  const stdio: ('ignore' | 'pipe' | number)[] = ['ignore', fd, fd];
  if (extraFd) stdio.push('pipe');
  const child = spawn(command, args, { env, stdio });
  closeSync(fd);
  return new Started(name, child, logFile);
}

/** The first line a process writes on `stream`, within `limitMs`. */
function firstLine(started: Started, stream: Readable, limitMs: number): Promise<string> {
  return new Promise((done, fail) => {
    const lines = createInterface({ input: stream });
    const limit = setTimeout(
      () => fail(new Error(`${started.name} wrote nothing within ${limitMs} ms\n${started.log()}`)),
      limitMs,
    );
    started.child.once('exit', (code, signal) =>
      fail(new Error(`${started.name} exited early (code ${code}, signal ${signal})\n${started.log()}`)),
    );
    started.child.once('error', (error) => fail(error));
    lines.once('line', (line) => {
      clearTimeout(limit);
      // Keep draining, so the process never blocks on a full pipe.
      stream.resume();
      done(line.trim());
    });
  });
}

async function waitUntil(what: string, check: () => Promise<boolean>, limitMs: number): Promise<void> {
  const deadline = Date.now() + limitMs;
  while (!(await check().catch(() => false))) {
    if (Date.now() > deadline) throw new Error(`${what} within ${limitMs} ms`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** The per-user folders of one profile; a restart keeps them. */
export interface Profile {
  root: string;
  data: string;
  config: string;
  state: string;
  cache: string;
}

function newProfile(): Profile {
  const root = mkdtempSync(join(tmpdir(), 'quillora-e2e-desktop-'));
  const profile = {
    root,
    data: join(root, 'data'),
    config: join(root, 'config'),
    state: join(root, 'state'),
    cache: join(root, 'cache'),
  };
  for (const dir of [profile.data, profile.config, profile.state, profile.cache]) mkdirSync(dir, { recursive: true });
  return profile;
}

/**
 * The desktop program under its own X server, with a tray, its own
 * development service and a fresh profile, driven through WebKitWebDriver.
 * `launch()` starts the program and a driver that connects to it;
 * `quit()` ends both, so `launch()` again is a restart with the same profile.
 */
export class DesktopApp {
  /**
   * `sessionBus: false` runs the program without a session bus (a benchmark's comparison); `env`
   * is set in the program's environment over the suite's (a locale, say).
   */
  constructor(private readonly options: { sessionBus?: boolean; env?: NodeJS.ProcessEnv } = {}) {}

  readonly profile = newProfile();
  display = '';
  serviceUrl = '';
  webDriverPort = 0;
  private xvfb?: Started;
  private tray?: Started;
  private bus?: Started;
  /** The private session bus the program and the tests' D-Bus tools share. */
  busAddress = '';
  /** The sound server's only sink, on which the program plays. */
  readonly sound = new NullSink(this.profile.root);
  service?: DevService;
  program?: Started;
  private driver?: Started;
  private readonly all: Started[] = [];
  /** Where the test program's choosers take their answers from and note their calls. */
  readonly dialogFolder = join(this.profile.root, 'dialogs');

  /**
   * Queues answers for the program's next dialogs, after those still waiting. The program takes
   * them from the front of answers.json; both sides replace the file whole.
   */
  answerDialogs(answers: unknown[]): void {
    const file = join(this.dialogFolder, 'answers.json');
    const waiting = readJson<unknown[]>(file) ?? [];
    writeFileSync(`${file}.next`, JSON.stringify([...waiting, ...answers]));
    renameSync(`${file}.next`, file);
  }

  /** Every dialog the program was asked for so far, as it noted them. */
  dialogCalls(): DialogCall[] {
    return readJson<DialogCall[]>(join(this.dialogFolder, 'calls.json')) ?? [];
  }

  /**
   * Xvfb (it picks its display itself), a private session bus, a sound server with a null sink,
   * trayer when installed, and the development service.
   */
  async start(): Promise<void> {
    mkdirSync(this.dialogFolder, { recursive: true });
    const env = { ...process.env };
    // A desktop session has a session bus: the program's media controls, its single instance and
    // its notifications live there. This one is the suite's own, so nothing reaches another session.
    if (this.options.sessionBus !== false) await this.startBus(env);
    const soundLog = openSync(join(this.profile.root, 'pulseaudio.log'), 'a');
    try {
      await this.sound.start(soundLog);
    } finally {
      closeSync(soundLog);
    }

    this.xvfb = start(
      'xvfb',
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
      env,
      this.profile.root,
      {
        extraFd: true,
      },
    );
    this.all.push(this.xvfb);
    this.display = `:${await firstLine(this.xvfb, this.xvfb.child.stdio[3] as Readable, 20_000)}`;

    if (onPath('trayer')) {
      this.tray = start(
        'trayer',
        'trayer',
        ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32', '--transparent', 'false'],
        this.x11Env(),
        this.profile.root,
      );
      this.all.push(this.tray);
    }

    this.service = await startDevService();
    this.serviceUrl = this.service.base;
  }

  private async startBus(env: NodeJS.ProcessEnv): Promise<void> {
    this.bus = start(
      'dbus',
      'dbus-daemon',
      ['--session', '--nofork', '--nopidfile', '--print-address=3'],
      env,
      this.profile.root,
      { extraFd: true },
    );
    this.all.push(this.bus);
    this.busAddress = await firstLine(this.bus, this.bus.child.stdio[3] as Readable, 20_000);
  }

  /** The environment of the processes of the suite's desktop: its display, bus and sound server. */
  x11Env(): NodeJS.ProcessEnv {
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      DISPLAY: this.display,
      NO_AT_BRIDGE: '1',
      PULSE_SERVER: this.sound.server,
    };
    if (this.busAddress) env.DBUS_SESSION_BUS_ADDRESS = this.busAddress;
    else delete env.DBUS_SESSION_BUS_ADDRESS;
    delete env.WAYLAND_DISPLAY;
    return env;
  }

  /** The program's environment: the suite's desktop, this profile, the test settings. */
  private programEnv(inspectorPort: number): NodeJS.ProcessEnv {
    return {
      ...this.profileEnv(),
      QUILLORA_AUTOMATION: '1',
      QUILLORA_TEST_DIALOGS: this.dialogFolder,
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      ...this.options.env,
    };
  }

  /** The suite's desktop, this profile and the development service, without automation. */
  private profileEnv(): NodeJS.ProcessEnv {
    return {
      ...this.x11Env(),
      XDG_DATA_HOME: this.profile.data,
      XDG_CONFIG_HOME: this.profile.config,
      XDG_STATE_HOME: this.profile.state,
      XDG_CACHE_HOME: this.profile.cache,
      QUILLORA_SERVICE_BASE_URL: this.serviceUrl,
      // The check after start finds nothing to offer: the development service's empty channel.
      QUILLORA_UPDATER_ENDPOINT: `${this.serviceUrl}/update/none/latest.json`,
      // Software rendering under Xvfb: no shader cache to write into the profile.
      MESA_SHADER_CACHE_DISABLE: 'true',
    };
  }

  /**
   * The environment of a run driven by the test program's probe instead of WebDriver (whose
   * session alone costs an idle window several per cent of a core): the probe's script runs in
   * the page once it has loaded and its result lands in `out`; `startScript`, when given, runs at
   * the start of the page, before the page's own scripts.
   */
  probeEnv(probe: { script: string; out: string; startScript?: string }): NodeJS.ProcessEnv {
    return {
      ...this.profileEnv(),
      QUILLORA_DESKTOP_PROBE: probe.out,
      QUILLORA_DESKTOP_PROBE_SCRIPT: probe.script,
      ...(probe.startScript ? { QUILLORA_DESKTOP_PROBE_START_SCRIPT: probe.startScript } : {}),
    };
  }

  /** Starts the program once more beside the running one, on the same profile, with no driver. */
  async startAgain(): Promise<Started> {
    const again = start('quillora-again', programPath, [], this.programEnv(await freePort()), this.profile.root);
    this.all.push(again);
    return again;
  }

  /** Starts a process of the tests on the suite's desktop (its display, bus and sound server). */
  startTool(name: string, command: string, args: string[]): Started {
    const tool = start(name, command, args, this.x11Env(), this.profile.root);
    this.all.push(tool);
    return tool;
  }

  /**
   * Starts the program with automation allowed and a WebKitWebDriver aimed at
   * it; resolves once the driver answers. Returns the driver's port.
   */
  async launch(): Promise<number> {
    const inspectorPort = await freePort();
    this.program = start('quillora', programPath, [], this.programEnv(inspectorPort), this.profile.root);
    this.all.push(this.program);
    // The program's inspector server is up once it accepts connections on its port.
    await waitUntil(
      'the desktop program opened no inspector port',
      () => canConnect(inspectorPort, this.program!),
      30_000,
    );

    this.webDriverPort = await freePort();
    this.driver = start(
      'webdriver',
      webDriverPath,
      [`--port=${this.webDriverPort}`, `--target=127.0.0.1:${inspectorPort}`],
      this.x11Env(),
      this.profile.root,
    );
    this.all.push(this.driver);
    await waitUntil(
      'WebKitWebDriver did not answer',
      async () => {
        if (!this.driver!.running) throw new Error(`WebKitWebDriver exited\n${this.driver!.log()}`);
        const reply = await fetch(`http://127.0.0.1:${this.webDriverPort}/status`);
        return reply.ok;
      },
      20_000,
    );
    return this.webDriverPort;
  }

  /**
   * Saves a picture of window "main" as the X server shows it (frame included)
   * to `path`, with xdotool and ImageMagick's import.
   */
  async captureWindow(path: string): Promise<void> {
    const id = await this.mainWindow();
    // The desktop suite may run without the Chromium one, which makes the screenshots' folder.
    mkdirSync(dirname(path), { recursive: true });
    await output('import', ['-window', id, path], this.x11Env());
  }

  /** The X id of window "main" while it is mapped. */
  async mainWindow(): Promise<string> {
    const pid = this.program?.child.pid;
    if (!pid) throw new Error('the desktop program is not running');
    const ids = (await output('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], this.x11Env()))
      .split(/\s+/)
      .filter(Boolean);
    let best = { id: '', area: -1 };
    for (const id of ids) {
      const { width, height } = await this.windowSize(id);
      if (width * height > best.area) best = { id, area: width * height };
    }
    if (!best.id) throw new Error('window main is not mapped');
    return best.id;
  }

  /** The size of the X window `id`, frame included. */
  async windowSize(id: string): Promise<{ width: number; height: number }> {
    const geometry = await output('xdotool', ['getwindowgeometry', '--shell', id], this.x11Env());
    return {
      width: Number(/WIDTH=(\d+)/.exec(geometry)?.[1] ?? 0),
      height: Number(/HEIGHT=(\d+)/.exec(geometry)?.[1] ?? 0),
    };
  }

  /** The smallest size the X window `id` asks the window manager for (its normal hints). */
  async minimumSize(id: string): Promise<{ width: number; height: number } | null> {
    const hints = await output('xprop', ['-id', id, 'WM_NORMAL_HINTS'], this.x11Env());
    const found = /minimum size: (\d+) by (\d+)/.exec(hints);
    return found ? { width: Number(found[1]), height: Number(found[2]) } : null;
  }

  /** Moves the X server's pointer to a point of the screen. */
  async movePointer(x: number, y: number): Promise<void> {
    await output('xdotool', ['mousemove', String(x), String(y)], this.x11Env());
  }

  /** Resizes the X window `id`, as a window manager does when the user drags its edge. */
  async resizeWindow(id: string, width: number, height: number): Promise<void> {
    await output('xdotool', ['windowsize', id, String(width), String(height)], this.x11Env());
  }

  /**
   * Runs xdotool on the suite's X server: its key and pointer commands go through the X server
   * (XTEST) to the window that has the input focus, as a user's typing and clicks do.
   */
  async xdotool(...args: string[]): Promise<string> {
    return output('xdotool', args, this.x11Env());
  }

  /**
   * Runs several xdotool commands one right after the other, from one shell: for steps that one
   * command cannot chain (its `type` takes the rest of the line as the text).
   */
  async xdotoolInTurn(...commands: string[][]): Promise<string> {
    const quote = (arg: string) => `'${arg.replace(/'/g, `'\\''`)}'`;
    const script = commands.map((args) => ['xdotool', ...args].map(quote).join(' ')).join(' && ');
    return output('sh', ['-c', script], this.x11Env());
  }

  /** The colour of one pixel of a picture, as ImageMagick names it ("srgb(18,18,20)"). */
  async pixel(path: string, x: number, y: number): Promise<string> {
    return (await output('convert', [path, '-format', `%[pixel:p{${x},${y}}]`, 'info:'], this.x11Env())).trim();
  }

  /** The id of the program's window titled `title` once it shows (a native dialog), within 20 s. */
  async windowNamed(title: string): Promise<string> {
    const pid = String(this.program?.child.pid ?? '');
    const env = this.x11Env();
    const deadline = Date.now() + 20_000;
    for (;;) {
      const ids = await output('xdotool', ['search', '--onlyvisible', '--pid', pid, '--name', `^${title}$`], env).catch(
        () => '',
      );
      const id = ids.split(/\s+/).find(Boolean);
      if (id) return id;
      if (Date.now() > deadline) throw new Error(`no window titled ${title} within 20 s`);
      await new Promise((done) => setTimeout(done, 200));
    }
  }

  /** Presses keys (xdotool's names, e.g. "Return") in the X window `id`. */
  async pressKeys(id: string, ...keys: string[]): Promise<void> {
    const env = this.x11Env();
    await output('xdotool', ['windowactivate', '--sync', id], env).catch(() => '');
    await output('xdotool', ['key', '--window', id, ...keys], env);
  }

  /** Ends the driver, then the program if it still runs; returns how the program ended. */
  async quit(): Promise<{ code: number | null; signal: NodeJS.Signals | null } | undefined> {
    await this.driver?.stop();
    this.driver = undefined;
    const ended = await this.program?.stop();
    this.program = undefined;
    return ended;
  }

  /**
   * Ends what the suite's session bus started on request (see busServices): SIGTERM, then SIGKILL
   * for those still running after 5 s. Runs once the program has quit, before the bus ends.
   */
  private async endBusServices(): Promise<void> {
    if (!this.busAddress) return;
    const own = new Set(this.all.map((started) => started.child.pid ?? -1));
    const services = busServices(this.busAddress, own);
    const signal = (pids: number[], name: NodeJS.Signals) => {
      for (const pid of pids)
        try {
          process.kill(pid, name);
        } catch {
          // Already gone.
        }
    };
    signal(services, 'SIGTERM');
    const deadline = Date.now() + 5_000;
    let left = services;
    while ((left = left.filter((pid) => !isZombie(pid))).length > 0 && Date.now() < deadline)
      await new Promise((done) => setTimeout(done, 100));
    signal(left, 'SIGKILL');
  }

  /** Ends everything, keeps the logs in the build folder and removes the profile. */
  async stop(): Promise<void> {
    await this.quit();
    await this.endBusServices();
    for (const started of [...this.all].reverse()) await started.stop();
    await this.service?.stop();
    await this.sound.stop();
    try {
      mkdirSync(logDir, { recursive: true });
      cpSync(this.profile.root, logDir, {
        recursive: true,
        filter: (src) => src === this.profile.root || src.endsWith('.log'),
      });
    } catch {
      // The logs are a convenience; a failure to copy them changes no result.
    }
    // The web view's helper processes may still be finishing for a moment after the program.
    try {
      rmSync(this.profile.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (error) {
      console.warn(`could not remove ${this.profile.root}: ${String(error)}`);
    }
  }
}

/**
 * The processes that run with `busAddress` as their session bus and that no process of the suite
 * started itself: those the bus started on request (the accessibility bus's launcher, its own bus
 * daemon and its registry, which WebKit asks for). They detach from the bus daemon and would
 * outlive the suite.
 */
function busServices(busAddress: string, own: Set<number>): number[] {
  const found: number[] = [];
  for (const entry of readdirSync('/proc')) {
    const pid = Number(entry);
    if (!Number.isInteger(pid) || own.has(pid) || pid === process.pid) continue;
    try {
      const environ = readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0');
      if (environ.includes(`DBUS_SESSION_BUS_ADDRESS=${busAddress}`) && !isZombie(pid)) found.push(pid);
    } catch {
      // Gone meanwhile, or not ours to read.
    }
  }
  return found;
}

/** Whether `pid` has ended and only waits to be reaped. */
function isZombie(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
    return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
  } catch {
    return true;
  }
}

/** A JSON file's value, or null when there is no such file. */
function readJson<T>(file: string): T | null {
  try {
    return JSON.parse(readFileSync(file, 'utf8')) as T;
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'ENOENT') return null;
    throw error;
  }
}

/** Runs a short command and returns its standard output; fails on a non-zero exit. */
function output(command: string, args: string[], env: NodeJS.ProcessEnv): Promise<string> {
  return new Promise((done, fail) => {
    execFile(command, args, { env, timeout: 20_000 }, (error, stdout, stderr) =>
      error ? fail(new Error(`${command} ${args.join(' ')}: ${error.message}\n${stderr}`)) : done(stdout),
    );
  });
}

/** Whether a TCP connection to the loopback port succeeds while `owner` runs. */
function canConnect(port: number, owner: Started): Promise<boolean> {
  if (!owner.running) return Promise.reject(new Error(`${owner.name} exited\n${owner.log()}`));
  return new Promise((done) => {
    import('node:net').then(({ connect }) => {
      const socket = connect(port, '127.0.0.1');
      socket.once('connect', () => {
        socket.destroy();
        done(true);
      });
      socket.once('error', () => done(false));
    });
  });
}
