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
  /** The program's file and folder choosers, answered by the test in place of a person. */
  dialogs: TestDialogs;
  /** Where the engine lets the test hear the program (the desktop window's sound server). */
  sound?: ProgramSound;
  /**
   * Names the console errors the current test makes the page log on purpose (a song that cannot
   * be played is logged and skipped); any other page error fails the test where the engine
   * watches the page's console.
   */
  allowPageErrors?(pattern: RegExp): void;
}

/** What the program sends to the sound server. */
export interface ProgramSound {
  /**
   * The loudest of the program's playback streams that are not corked, measured over a second
   * (RMS amplitude, 0 to 1); 0 when no stream plays.
   */
  level(): Promise<number>;
}

/** A chooser's options as the program was asked for them, e.g. {kind: "dialog.open", directory: true}. */
export type DialogCall = Record<string, unknown> & { kind: string };

export interface TestDialogs {
  /**
   * Queues the answers of the next dialogs, one each in order: for a file chooser a path, a list
   * of paths or null (cancelled), for a save chooser a path or null, for a message a boolean.
   */
  answer(answers: unknown[]): Promise<void>;
  /** Every dialog the program was asked to show so far, in order. */
  calls(): Promise<DialogCall[]>;
}

/** `ended()`, or "still running" after `limitMs`. */
export function endedWithin(run: ProgramRun, limitMs: number): Promise<Exit | 'still running'> {
  return Promise.race([
    run.ended(),
    new Promise<'still running'>((done) => setTimeout(() => done('still running'), limitMs)),
  ]);
}
