import type { DevService } from '../devService';
import type { Driver } from '../driver';

export type Exit = { code: number | null; signal: NodeJS.Signals | null };

/**
 * One engine's running program as the scenarios see it: the browser host with
 * Chromium, or the desktop program with WebKitWebDriver, each with its own
 * development service and fresh per-user folders.
 */
export interface ProgramRun {
  driver(): Driver;
  service(): DevService;
  /** Settles when the program has ended (by itself or by relaunch/stop), with how. */
  ended(): Promise<Exit>;
  /**
   * Ends the program if it still runs and starts it again on the same per-user
   * folders; the page is loaded and its bridge ready. Returns the new driver.
   */
  relaunch(): Promise<Driver>;
  /** Where a screenshot of this name goes (build/screenshots/, "desktop-" first for the desktop window). */
  screenshotPath(name: string): string;
}

/** `ended()`, or "still running" after `limitMs`. */
export function endedWithin(run: ProgramRun, limitMs: number): Promise<Exit | 'still running'> {
  return Promise.race([
    run.ended(),
    new Promise<'still running'>((done) => setTimeout(() => done('still running'), limitMs)),
  ]);
}
