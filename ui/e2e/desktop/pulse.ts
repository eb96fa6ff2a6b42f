import { execFile, spawn } from 'node:child_process';
import { closeSync, mkdirSync, openSync } from 'node:fs';
import { join } from 'node:path';

/** One playback stream on the sound server, as `pactl` lists it. */
export interface SoundStream {
  index: number;
  corked: boolean;
  /** The process that opened it (for the desktop program: its web process). */
  pid: number;
  application: string;
}

/** Runs a command; resolves with its standard output, fails on a non-zero exit. */
function run(command: string, args: string[], env: NodeJS.ProcessEnv, timeout = 20_000): Promise<Buffer> {
  return new Promise((done, fail) => {
    execFile(command, args, { env, timeout, encoding: 'buffer', maxBuffer: 64 << 20 }, (error, stdout, stderr) =>
      error ? fail(new Error(`${command} ${args.join(' ')}: ${error.message}\n${String(stderr)}`)) : done(stdout),
    );
  });
}

/**
 * A PulseAudio server of the suite's own with one null sink, so that what the program plays can
 * be recorded and measured. It listens on a socket in `folder` only (no session bus, no other
 * user's server), which works as root and as any other user alike: the programs are pointed at
 * it through PULSE_SERVER.
 */
export class NullSink {
  readonly server: string;
  private readonly runtime: string;
  private daemon?: ReturnType<typeof spawn>;

  constructor(folder: string) {
    this.runtime = join(folder, 'pulse');
    this.server = `unix:${join(this.runtime, 'native')}`;
  }

  private env(): NodeJS.ProcessEnv {
    return { ...process.env, PULSE_SERVER: this.server, PULSE_RUNTIME_PATH: this.runtime, HOME: this.runtime };
  }

  /** Starts the server; resolves once it answers. */
  async start(logFd: number): Promise<void> {
    mkdirSync(this.runtime, { recursive: true, mode: 0o700 });
    // -n: no configuration file, only the two modules named here; no exit while idle.
    this.daemon = spawn(
      'pulseaudio',
      [
        '-n',
        '--daemonize=no',
        '--exit-idle-time=-1',
        '--use-pid-file=no',
        '--log-target=stderr',
        '-L',
        'module-null-sink sink_name=quillora_e2e',
        '-L',
        `module-native-protocol-unix auth-anonymous=1 socket=${join(this.runtime, 'native')}`,
      ],
      { env: { ...this.env(), DBUS_SESSION_BUS_ADDRESS: '' }, stdio: ['ignore', logFd, logFd] },
    );
    const deadline = Date.now() + 20_000;
    for (;;) {
      if (this.daemon.exitCode !== null) throw new Error(`pulseaudio exited with code ${this.daemon.exitCode}`);
      try {
        await run('pactl', ['info'], this.env(), 5000);
        return;
      } catch (error) {
        if (Date.now() > deadline) throw error;
        await new Promise((done) => setTimeout(done, 100));
      }
    }
  }

  async stop(): Promise<void> {
    const daemon = this.daemon;
    if (!daemon || daemon.exitCode !== null) return;
    const exited = new Promise((done) => daemon.once('exit', done));
    daemon.kill('SIGTERM');
    await exited;
  }

  /** The playback streams open now. */
  async streams(): Promise<SoundStream[]> {
    const text = (await run('pactl', ['-f', 'json', 'list', 'sink-inputs'], this.env())).toString('utf8');
    const list = JSON.parse(text || '[]') as Array<{
      index: number;
      corked: boolean;
      properties: Record<string, string>;
    }>;
    return list.map((s) => ({
      index: s.index,
      corked: s.corked,
      pid: Number(s.properties['application.process.id'] ?? 0),
      application: s.properties['application.name'] ?? '',
    }));
  }

  /**
   * The level of what one stream plays over `ms` milliseconds: the RMS amplitude (0 to 1) that
   * sox measures in a recording of that stream alone.
   */
  async level(stream: number, ms = 1000): Promise<number> {
    const raw = join(this.runtime, `stream-${stream}-${Date.now()}.raw`);
    const fd = openSync(raw, 'w');
    try {
      await new Promise<void>((done, fail) => {
        const recorder = spawn(
          'parec',
          [`--monitor-stream=${stream}`, '--raw', '--format=s16le', '--rate=44100', '--channels=1'],
          { env: this.env(), stdio: ['ignore', fd, 'ignore'] },
        );
        recorder.once('error', fail);
        recorder.once('exit', () => done());
        setTimeout(() => recorder.kill('SIGINT'), ms);
      });
    } finally {
      closeSync(fd);
    }
    return soxRms(await soxStat(raw, this.env()));
  }
}

/** sox writes its statistics on standard error. */
function soxStat(raw: string, env: NodeJS.ProcessEnv): Promise<string> {
  return new Promise((done, fail) => {
    execFile(
      'sox',
      ['-t', 'raw', '-r', '44100', '-e', 'signed', '-b', '16', '-c', '1', raw, '-n', 'stat'],
      { env, timeout: 20_000 },
      (error, _stdout, stderr) => (error ? fail(new Error(`sox: ${error.message}\n${stderr}`)) : done(stderr)),
    );
  });
}

function soxRms(stat: string): number {
  // Nothing recorded: the stream sent nothing in that time.
  if (/Samples read:\s+0\b/.test(stat)) return 0;
  const match = /RMS\s+amplitude:\s+([\d.]+)/.exec(stat);
  if (!match) throw new Error(`sox gave no RMS amplitude:\n${stat}`);
  return Number(match[1]);
}
