import { spawn, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll } from 'vitest';

/**
 * A private D-Bus session bus for the suite, in DBUS_SESSION_BUS_ADDRESS while it runs, so that
 * the programs it starts find one as they would in a desktop session. Without one, setting a new
 * media element's source takes WebKitGTK 20-60 ms on the development machine (2-8 ms with one),
 * which no desktop user sees. Returns whether the bus is up; without dbus-daemon the suite runs
 * without one.
 */
export function usePrivateSessionBus(): () => boolean {
  let daemon: ChildProcess | undefined;
  let before: string | undefined;
  let up = false;
  beforeAll(async () => {
    before = process.env.DBUS_SESSION_BUS_ADDRESS;
    const started = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    daemon = started;
    const address = await new Promise<string | null>((done) => {
      started.once('error', () => done(null));
      started.once('exit', () => done(null));
      createInterface({ input: started.stdout! }).once('line', (line) => done(line.trim()));
    });
    if (address) {
      process.env.DBUS_SESSION_BUS_ADDRESS = address;
      up = true;
    } else console.warn('no private session bus (dbus-daemon is missing or failed): measuring without one');
  });
  afterAll(() => {
    if (before === undefined) delete process.env.DBUS_SESSION_BUS_ADDRESS;
    else process.env.DBUS_SESSION_BUS_ADDRESS = before;
    daemon?.kill('SIGTERM');
  });
  return () => up;
}
