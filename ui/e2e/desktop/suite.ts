import { afterAll, beforeAll, describe, it } from 'vitest';
import type { PageDriver } from '../driver';
import { waitForBridge } from '../scenarios/bridge';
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

/** The running program with a WebDriver session on its window, for one suite. */
export interface DesktopRun {
  app: DesktopApp;
  driver: PageDriver;
  /** Starts the program (again, with the same profile) and opens a session on it. */
  launch(): Promise<PageDriver>;
  /** Ends the session, then the program with SIGTERM if it still runs; returns how it ended. */
  quit(): ReturnType<DesktopApp['quit']>;
}

/**
 * Starts the X server, tray and development service before the suite and the
 * program with a session on it; ends everything after the suite.
 */
export function useDesktop(): DesktopRun {
  let session: WebDriverSession | undefined;
  const run: DesktopRun = {
    app: new DesktopApp(),
    driver: undefined as unknown as PageDriver,
    async launch() {
      const port = await run.app.launch();
      session = await openWebDriverSession(port, (path) => run.app.captureWindow(path));
      run.driver = session.driver;
      await waitForBridge(run.driver);
      return run.driver;
    },
    async quit() {
      await session?.close();
      session = undefined;
      return run.app.quit();
    },
  };

  beforeAll(async () => {
    await run.app.start();
    await run.launch();
  });

  afterAll(async () => {
    await session?.close();
    await run.app.stop();
  });

  return run;
}
