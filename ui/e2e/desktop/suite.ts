import { resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, it } from 'vitest';
import type { Driver } from '../driver';
import { screenshotDir } from '../playwrightDriver';
import { waitForBridge } from '../scenarios/bridge';
import type { Exit, ProgramRun } from '../scenarios/run';
import { DesktopApp, desktopUnavailable } from './desktopApp';
import { openWebDriverSession, type WebDriverSession } from './webdriverDriver';

/**
 * A suite that needs the desktop program and WebKitWebDriver. Where they are
 * missing it is skipped with the reason, unless QUILLORA_REQUIRE_DESKTOP_E2E=1
 * (scripts/test sets it): then the missing piece is a failure.
 */
export function describeDesktop(name: string, body: () => void): void {
  const reason = desktopUnavailable();
  if (reason && process.env.QUILLORA_REQUIRE_DESKTOP_E2E === '1') {
    describe(name, () => {
      it('has what it needs to run', () => {
        throw new Error(reason);
      });
    });
    return;
  }
  if (reason) console.warn(`${name}: skipped: ${reason}`);
  describe.skipIf(reason !== null)(reason ? `${name} (skipped: ${reason})` : name, body);
}

/**
 * The desktop program for one suite, as the scenarios see a program: X
 * server, session bus, sound server, tray and development service started
 * before the suite's tests, the
 * program with a WebDriver session on its window, all ended after them.
 */
export function useDesktop(
  options: { sessionBus?: boolean; env?: NodeJS.ProcessEnv } = {},
): ProgramRun & { app: DesktopApp } {
  const app = new DesktopApp(options);
  let session: WebDriverSession | undefined;
  let driver: Driver | undefined;
  let ended: Promise<Exit> | undefined;

  async function launch() {
    const started = Date.now();
    const port = await app.launch();
    ended = app.program!.exited;
    const driverUp = Date.now();
    session = await openWebDriverSession(port, (path) => app.captureWindow(path));
    driver = session.driver;
    const sessionOpen = Date.now();
    try {
      await waitForBridge(driver);
    } catch (error) {
      // Where the start's time went: the program and its driver, the session, the page.
      const steps = `program and driver up after ${driverUp - started} ms, session open after ${sessionOpen - started} ms`;
      throw new Error(`${String(error)}\n(${steps})\n${app.program?.log().slice(-3000) ?? ''}`, { cause: error });
    }
    return driver;
  }

  async function quit() {
    await session?.close();
    session = undefined;
    await app.quit();
  }

  beforeAll(async () => {
    await app.start();
    await launch();
  });

  // A failed test leaves a picture of how the page looked, for a look afterwards.
  afterEach(async (context) => {
    if (context.task.result?.state !== 'fail') return;
    const name = context.task.name.replace(/[^\p{L}\p{N}]+/gu, '-').slice(0, 60);
    await driver?.screenshot(resolve(screenshotDir, `desktop-failed-${name}.png`)).catch(() => undefined);
  });

  afterAll(async () => {
    await quit();
    await app.stop();
  });

  return {
    app,
    driver: () => driver!,
    service: () => app.service!,
    ended: () => ended!,
    async relaunch() {
      await quit();
      return launch();
    },
    screenshotPath: (name) => resolve(screenshotDir, `desktop-${name}.png`),
    dialogs: {
      answer: async (answers) => app.answerDialogs(answers),
      calls: async () => app.dialogCalls(),
    },
    sound: {
      async level() {
        // The sound server is the suite's own: every stream on it is the program's.
        const open = (await app.sound.streams()).filter((s) => !s.corked);
        let loudest = 0;
        for (const stream of open) loudest = Math.max(loudest, await app.sound.level(stream.index).catch(() => 0));
        return loudest;
      },
    },
  };
}
