/**
 * One way for an end-to-end scenario to drive the page, whichever engine runs
 * it: Playwright with Chromium against the browser host, or WebDriver with
 * WebKitGTK against the desktop window. A scenario written against this
 * interface runs unchanged in both (see `scenarios/`).
 */

/**
 * How a scenario names an element, the way a user would see it. Texts match
 * as Playwright's locators do by default: case-insensitive, white space
 * collapsed, a part of the whole; a regular expression matches as written.
 */
export type Target =
  /** An ARIA role (explicit or the element's own, e.g. "button"), optionally with its accessible name. */
  | { role: string; name?: string | RegExp }
  /** A form control by the text of its label (a <label>, aria-label or aria-labelledby). */
  | { label: string | RegExp }
  /** The innermost element whose text contains this. */
  | { text: string | RegExp }
  /** The element with this data-testid. */
  | { testId: string };

export type Engine = 'chromium' | 'webkitgtk';
export type HostKind = 'browser' | 'desktop';

export interface PageDriver {
  readonly engine: Engine;
  /** Which host serves the page: it decides e.g. the page's `data-host` and its addresses. */
  readonly host: HostKind;
  /**
   * Loads a page of the application by its path below the application's
   * origin ("" for the main page, "desktop-lyrics.html") and waits for it.
   */
  open(path: string): Promise<void>;
  /** The address of the page now shown. */
  url(): Promise<string>;
  title(): Promise<string>;
  /** Waits until the target is in the page and visible. */
  waitFor(target: Target, timeoutMs?: number): Promise<void>;
  click(target: Target): Promise<void>;
  /** Replaces the value of a text field with `text`, typed key by key. */
  type(target: Target, text: string): Promise<void>;
  /** The visible text of the target. */
  text(target: Target): Promise<string>;
  /** An attribute of the target (null when it has none). */
  attribute(target: Target, name: string): Promise<string | null>;
  /**
   * Runs `fn` in the page with one JSON-able argument and brings back its
   * JSON-able result (a promise is awaited). `fn` is sent as source text, so it
   * may use nothing from the test's scope.
   */
  evaluate<R, A = undefined>(fn: (arg: A) => R | Promise<R>, arg?: A): Promise<R>;
  /** Saves a picture of the page to build/screenshots/<name>.png and returns its path. */
  screenshot(name: string): Promise<string>;
}

/** Polls `read` until `accept` holds for its value or the time runs out; returns the last value. */
export async function pollUntil<T>(
  read: () => Promise<T>,
  accept: (value: T) => boolean,
  { timeoutMs = 10_000, intervalMs = 100 }: { timeoutMs?: number; intervalMs?: number } = {},
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (accept(value) || Date.now() >= deadline) return value;
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

export function describeTarget(target: Target): string {
  if ('role' in target) return target.name === undefined ? `role ${target.role}` : `role ${target.role} named ${String(target.name)}`;
  if ('label' in target) return `label ${String(target.label)}`;
  if ('text' in target) return `text ${String(target.text)}`;
  return `test id ${target.testId}`;
}
