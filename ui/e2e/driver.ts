/**
 * What a scenario may do with the page, whichever engine runs it: Playwright
 * with Chromium against the browser host (`playwrightDriver.ts`), or WebDriver
 * with WebKitGTK against the desktop window (`desktop/webdriverDriver.ts`). A
 * scenario written against this interface runs unchanged in both (see
 * `scenarios/`). Names and texts are compared with white space collapsed.
 */

/**
 * How a scenario names an element, the way a user would see it; with `within`, only inside the
 * first visible element that `within` names (a button in one row of a table).
 */
export type Target = (
  | /** An ARIA role (explicit or the element's own, e.g. "button", "row"), with its exact accessible name if given. */
    { role: string; name?: string | RegExp }
    /** A form control by the exact text of its label (a <label>, aria-label or aria-labelledby). */
  | { label: string | RegExp }
  /** The innermost element whose text is exactly this. */
  | { text: string | RegExp }
  /** The element with this data-testid. */
  | { testId: string }
) & { within?: Target };

export type Engine = 'chromium' | 'webkitgtk';
export type HostKind = 'browser' | 'desktop';

export type ClickRole = 'button' | 'tab' | 'checkbox' | 'menuitem' | 'link';

export interface Driver {
  readonly engine: Engine;
  /** Which host serves the page: it decides e.g. the page's `data-host` and its addresses. */
  readonly host: HostKind;

  /** Clicks the visible element of `role` whose accessible name is `name` (exact). */
  click(role: ClickRole, name: string): Promise<void>;
  /** Clicks the first visible element showing exactly `text`. */
  clickText(text: string): Promise<void>;
  /**
   * Clicks the first visible element the target names, as `click` does; with `holdMs` the button
   * stays down that long before it comes up, as a hand's click does (the benchmarks' clicks).
   */
  clickOn(target: Target, options?: { holdMs?: number }): Promise<void>;
  /** Types into the text box labelled or with the placeholder `label`, replacing its text. */
  fill(label: string, text: string): Promise<void>;
  /** Presses one key on the focused element, by its name ("Enter", "Escape", "Tab", "ArrowDown"...). */
  press(key: string): Promise<void>;
  /** Waits until `text` shows somewhere on the page (a part of an element's text, any case). */
  waitForText(text: string): Promise<void>;
  /** Waits until no element shows `text`. */
  waitForNoText(text: string): Promise<void>;
  /** Whether the visible button of that name is enabled. */
  isEnabled(name: string): Promise<boolean>;
  /** An attribute of the document element. */
  rootAttribute(name: string): Promise<string | null>;
  /** Saves a picture of the page (in the desktop program: of its window) to `path`. */
  screenshot(path: string): Promise<void>;

  /**
   * Loads a page of the application by its path below the application's
   * origin ("" for the main page, exactly as the host gave it;
   * "desktop-lyrics.html") and waits for it.
   */
  open(path: string): Promise<void>;
  title(): Promise<string>;
  /** Waits until the target is in the page and visible. */
  waitFor(target: Target, timeoutMs?: number): Promise<void>;
  /** Moves the pointer over the target (what shows only on hover). */
  hover(target: Target): Promise<void>;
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
}

/** Polls `read` until `accept` holds for its value or the time runs out; returns the last value. */
export async function pollUntil<T>(
  read: () => Promise<T>,
  accept: (value: T) => boolean,
  { timeoutMs = 20_000, intervalMs = 100 }: { timeoutMs?: number; intervalMs?: number } = {},
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (accept(value) || Date.now() >= deadline) return value;
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

export function describeTarget(target: Target): string {
  const within = target.within ? ` within ${describeTarget(target.within)}` : '';
  if ('role' in target)
    return (
      (target.name === undefined ? `role ${target.role}` : `role ${target.role} named ${String(target.name)}`) + within
    );
  if ('label' in target) return `label ${String(target.label)}${within}`;
  if ('text' in target) return `text ${String(target.text)}${within}`;
  return `test id ${target.testId}${within}`;
}
