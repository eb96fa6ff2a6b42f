import { Key, remote } from 'webdriverio';
import { describeTarget, type Driver, type Target } from '../driver';

/** The page's origin in the desktop program. */
export const desktopOrigin = 'quillora://localhost/';

/** What the page-side finder looks for; regular expressions travel as source and flags. */
type WireText = string | { source: string; flags: string };
type Query = (
  | { kind: 'role'; role: string; name?: WireText }
  | { kind: 'label'; label: WireText; orPlaceholder?: boolean }
  | { kind: 'text'; text: WireText; part?: boolean }
  | { kind: 'testId'; testId: string }
) & { within?: Query };

const wireText = (value: string | RegExp): WireText =>
  value instanceof RegExp ? { source: value.source, flags: value.flags } : value;

function queryOf(target: Target): Query {
  const within = target.within ? { within: queryOf(target.within) } : {};
  if ('role' in target)
    return {
      kind: 'role',
      role: target.role,
      ...(target.name === undefined ? {} : { name: wireText(target.name) }),
      ...within,
    };
  if ('label' in target) return { kind: 'label', label: wireText(target.label), ...within };
  if ('text' in target) return { kind: 'text', text: wireText(target.text), ...within };
  return { kind: 'testId', testId: target.testId, ...within };
}

/**
 * Runs in the page: every visible element that matches the query, in document
 * order. A small stand-in for Playwright's role, label, placeholder and text
 * locators with the same matching: an exact text with white space collapsed,
 * a part of it in any case (`part`), or a regular expression as written.
 * Accessible names are taken from aria-label, aria-labelledby, the control's
 * labels, then the content (with the aria-labels of icons in it), placeholder
 * and title. With `within`, only what lies inside the first visible match of that query.
 */
function findAll(wire: string): Element[] {
  const query = JSON.parse(wire) as Query;
  let scope: Element | null = document.body;
  if (query.within) {
    scope = findAll(JSON.stringify(query.within))[0] ?? null;
    if (!scope) return [];
  }
  const collapse = (s: string | null | undefined) => (s ?? '').replace(/\s+/g, ' ').trim();
  const matches = (value: string, want: WireText, part = false) => {
    if (typeof want !== 'string') return new RegExp(want.source, want.flags).test(value);
    const wanted = collapse(want);
    return part ? value.toLowerCase().includes(wanted.toLowerCase()) : value === wanted;
  };
  const hiddenByStyle = (el: Element) => {
    const style = getComputedStyle(el);
    return style.display === 'none' || style.visibility === 'hidden';
  };
  const visible = (el: Element) => !el.closest('[hidden]') && !hiddenByStyle(el) && el.getClientRects().length > 0;
  const textOf = (el: Element) => collapse((el as HTMLElement).innerText ?? el.textContent);
  const contentName = (el: Element): string => {
    const parts: string[] = [];
    el.childNodes.forEach((node) => {
      if (node.nodeType === Node.TEXT_NODE) parts.push(node.textContent ?? '');
      else if (node.nodeType === Node.ELEMENT_NODE) {
        const child = node as Element;
        if (child.getAttribute('aria-hidden') === 'true' || hiddenByStyle(child)) return;
        parts.push(' ', child.getAttribute('aria-label') ?? contentName(child), ' ');
      }
    });
    return collapse(parts.join(''));
  };
  const byIds = (ids: string | null) =>
    collapse(
      (ids ?? '')
        .split(/\s+/)
        .map((id) => {
          const ref = id ? document.getElementById(id) : null;
          return ref ? textOf(ref) : '';
        })
        .join(' '),
    );
  const labelOf = (el: Element) => {
    const aria = el.getAttribute('aria-label');
    if (aria) return collapse(aria);
    if (el.hasAttribute('aria-labelledby')) return byIds(el.getAttribute('aria-labelledby'));
    const labels = (el as HTMLInputElement).labels;
    if (labels && labels.length) return collapse(Array.from(labels).map(textOf).join(' '));
    return '';
  };
  const implicitRole = (el: Element): string => {
    const tag = el.tagName.toLowerCase();
    const type = (el.getAttribute('type') ?? 'text').toLowerCase();
    if (tag === 'button') return 'button';
    if (tag === 'a' && el.hasAttribute('href')) return 'link';
    if (tag === 'textarea') return 'textbox';
    if (tag === 'input') {
      if (['button', 'submit', 'reset', 'image'].includes(type)) return 'button';
      if (type === 'checkbox') return 'checkbox';
      if (type === 'radio') return 'radio';
      if (['text', 'email', 'tel', 'url', 'password'].includes(type)) return 'textbox';
      if (type === 'search') return 'searchbox';
      return '';
    }
    if (tag === 'select') return 'combobox';
    if (/^h[1-6]$/.test(tag)) return 'heading';
    if (tag === 'dialog') return 'dialog';
    if (tag === 'img') return 'img';
    if (tag === 'ul' || tag === 'ol') return 'list';
    if (tag === 'li') return 'listitem';
    if (tag === 'tr') return 'row';
    if (tag === 'td') return 'cell';
    if (tag === 'nav') return 'navigation';
    if (tag === 'main') return 'main';
    return '';
  };
  const roleOf = (el: Element) => (el.getAttribute('role') ?? '').split(/\s+/)[0] || implicitRole(el);
  const isField = (el: Element) => ['textbox', 'searchbox', 'combobox'].includes(roleOf(el));
  const nameOf = (el: Element) =>
    labelOf(el) ||
    (isField(el) ? collapse(el.getAttribute('placeholder')) : contentName(el)) ||
    collapse(el.getAttribute('title') ?? el.getAttribute('alt'));

  // Hidden elements are left out, as Playwright's visible filter and aria-hidden subtrees do.
  const all = Array.from(scope.querySelectorAll('*')).filter((el) => !el.closest('[aria-hidden="true"]'));
  switch (query.kind) {
    case 'testId':
      return all.filter((el) => el.getAttribute('data-testid') === query.testId);
    case 'role':
      return all.filter(
        (el) =>
          roleOf(el) === query.role && visible(el) && (query.name === undefined || matches(nameOf(el), query.name)),
      );
    case 'label': {
      const controls = all.filter(
        (el) => (el.matches('input, textarea, select') || isField(el) || el.hasAttribute('aria-label')) && visible(el),
      );
      const labelled = controls.filter((el) => matches(labelOf(el), query.label));
      if (labelled.length || !query.orPlaceholder) return labelled;
      return controls.filter((el) => matches(collapse(el.getAttribute('placeholder')), query.label));
    }
    case 'text': {
      const hits = all.filter((el) => visible(el) && matches(textOf(el), query.text, query.part));
      // The innermost elements only: a hit none of whose children is a hit too.
      return hits.filter((el) => !hits.some((other) => other !== el && el.contains(other)));
    }
  }
}

/** Playwright's key names for the keys scenarios press, as WebDriver's key codes. */
const KEYS: Record<string, string> = {
  Enter: Key.Enter,
  Escape: Key.Escape,
  Tab: Key.Tab,
  Backspace: Key.Backspace,
  Delete: Key.Delete,
  Space: Key.Space,
  ArrowUp: Key.ArrowUp,
  ArrowDown: Key.ArrowDown,
  ArrowLeft: Key.ArrowLeft,
  ArrowRight: Key.ArrowRight,
  Home: Key.Home,
  End: Key.End,
};

export interface WebDriverSession {
  driver: Driver;
  /** Ends the WebDriver session; the program's window stays as it is. */
  close(): Promise<void>;
}

/**
 * Opens a WebDriver session on WebKitWebDriver at `port`, which drives the
 * desktop program's window "main". `capture` takes the pictures:
 * WebKitGTK's own snapshot of the view comes out blank under Xvfb.
 */
export async function openWebDriverSession(
  port: number,
  capture: (path: string) => Promise<void>,
): Promise<WebDriverSession> {
  const browser = await remote({
    hostname: '127.0.0.1',
    port,
    path: '/',
    // Failures come back as the commands' errors; the client need not print them as well.
    logLevel: 'silent',
    connectionRetryCount: 0,
    // WebKitWebDriver speaks classic WebDriver; no BiDi socket is asked for.
    capabilities: { 'wdio:enforceWebDriverClassic': true } as WebdriverIO.Capabilities,
  });
  await browser.addLocatorStrategy('quillora', findAll as unknown as (selector: string) => HTMLElement[]);
  // Generous, as in Chromium: other test runs may share the machine.
  const timeout = 20_000;

  // The finder itself leaves hidden elements out, by the same rules as Playwright (an
  // element with opacity 0 counts as visible, which WebDriver's own check would deny).
  // An element the page removes while the finder's answer is handed over comes back as a stale
  // reference: the page changed under the search, which then looks again.
  async function visibleElements(query: Query) {
    for (let attempt = 0; ; attempt++) {
      try {
        return Array.from(await browser.custom$$('quillora', JSON.stringify(query)));
      } catch (error) {
        if (attempt >= 20 || !/stale/i.test(String(error))) throw error;
        await new Promise((done) => setTimeout(done, 50));
      }
    }
  }

  async function first(query: Query, what: string, timeoutMs = timeout) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const [el] = await visibleElements(query);
      if (el) return el;
      if (Date.now() >= deadline) throw new Error(`no visible element with ${what} within ${timeoutMs} ms`);
      await new Promise((done) => setTimeout(done, 100));
    }
  }

  const alive = () =>
    browser.getTitle().then(
      () => true,
      () => false,
    );

  /**
   * Whether the element stands still (no animation runs on it or around it, its box is the same
   * over two animation frames and not scaled) and its centre is not covered by another element: what
   * Playwright waits for before it clicks, so a dialog that is still zooming in is not clicked
   * beside its target.
   */
  const readyForClick = (el: unknown) =>
    browser.execute(
      (target: HTMLElement) =>
        new Promise<boolean>((done) => {
          const moving = document.getAnimations().some((animation) => {
            const on = (animation.effect as KeyframeEffect | null)?.target;
            return animation.playState === 'running' && on instanceof Element && on.contains(target);
          });
          if (moving) {
            done(false);
            return;
          }
          const before = target.getBoundingClientRect();
          requestAnimationFrame(() =>
            requestAnimationFrame(() => {
              const now = target.getBoundingClientRect();
              const still =
                before.x === now.x && before.y === now.y && before.width === now.width && before.height === now.height;
              // A dialog about to zoom or fade in first sits scaled down or transparent for a
              // while, not moving yet.
              // (Layout sizes are whole pixels, and an inline element's may be a few pixels off.)
              const near = (seen: number, laid: number) => Math.abs(seen - laid) <= Math.max(2, laid * 0.05);
              const unscaled = near(now.width, target.offsetWidth) && near(now.height, target.offsetHeight);
              let opaque = true;
              for (let up = target.parentElement; up && opaque; up = up.parentElement)
                opaque = Number(getComputedStyle(up).opacity) >= 1;
              const hit = document.elementFromPoint(now.x + now.width / 2, now.y + now.height / 2);
              done(
                still &&
                  unscaled &&
                  opaque &&
                  hit !== null &&
                  (target === hit || target.contains(hit) || hit.contains(target)),
              );
            }),
          );
        }),
      el as HTMLElement,
    );

  /**
   * Clicks the first visible match once it is ready for a click. A click that something else
   * intercepts is tried again until the time runs out; a click that ended the program (the
   * agreement's last refusal) has done its work.
   */
  async function clickOn(query: Query, what: string, holdMs = 0) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const el = await first(query, what, Math.max(0, deadline - Date.now()));
      try {
        if (!(await readyForClick(el)) && Date.now() < deadline) {
          await new Promise((done) => setTimeout(done, 50));
          continue;
        }
        if (holdMs > 0) await browser.action('pointer').move({ origin: el }).down().pause(holdMs).up().perform();
        else await el.click();
        // What the click opens (a dialog, a menu) starts its motion a few frames later in
        // WebKitGTK; without a pause the next readiness check can still see the old, still page.
        await new Promise((done) => setTimeout(done, 300));
        return;
      } catch (error) {
        if (!(await alive())) return;
        if (Date.now() >= deadline || !/intercepted|not interactable|stale/i.test(String(error))) throw error;
        await new Promise((done) => setTimeout(done, 100));
      }
    }
  }

  const driver: Driver = {
    engine: 'webkitgtk',
    host: 'desktop',
    click: (role, name) => clickOn({ kind: 'role', role, name }, `role ${role} named ${name}`),
    clickText: (text) => clickOn({ kind: 'text', text }, `text ${text}`),
    clickOn: (target, options) => clickOn(queryOf(target), describeTarget(target), options?.holdMs),
    async fill(label, text) {
      const field = await first({ kind: 'label', label, orPlaceholder: true }, `label or placeholder ${label}`);
      await field.click();
      // The new text replaces the selected old one in one edit of the focused field, as Playwright
      // fills: the page's controlled inputs see it as typed text (an input event), which WebDriver's
      // clear would bypass. Typing it key by key instead costs a round trip through the web
      // process per character, seconds for an address on a busy machine.
      const inserted = await browser.execute(
        (el: HTMLInputElement, value: string) => {
          el.select();
          return document.execCommand(value === '' ? 'delete' : 'insertText', false, value) && el.value === value;
        },
        field as unknown as HTMLInputElement,
        text,
      );
      if (!inserted) throw new Error(`the field ${label} did not take the text ${JSON.stringify(text)}`);
    },
    async press(key) {
      await browser.keys(KEYS[key] ?? key);
    },
    async waitForText(text) {
      await first({ kind: 'text', text, part: true }, `a text containing ${text}`);
    },
    async waitForNoText(text) {
      const deadline = Date.now() + timeout;
      while ((await visibleElements({ kind: 'text', text, part: true })).length > 0) {
        if (Date.now() >= deadline) throw new Error(`a text containing ${text} still shows after ${timeout} ms`);
        await new Promise((done) => setTimeout(done, 100));
      }
    },
    async isEnabled(name) {
      const el = await first({ kind: 'role', role: 'button', name }, `button ${name}`);
      return browser.execute(
        (button: HTMLButtonElement) => !button.disabled && button.getAttribute('aria-disabled') !== 'true',
        el as unknown as HTMLButtonElement,
      );
    },
    rootAttribute: (name) => browser.execute((n: string) => document.documentElement.getAttribute(n), name),
    async screenshot(path) {
      // Let the page paint what it has before the X server's picture is taken.
      await browser.execute(
        () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(null)))),
      );
      await capture(path);
    },

    async open(path) {
      await browser.url(new URL(path === '' ? 'index.html' : path, desktopOrigin).href);
    },
    title: () => browser.getTitle(),
    async waitFor(target, timeoutMs) {
      await first(queryOf(target), describeTarget(target), timeoutMs);
    },
    async hover(target) {
      await (await first(queryOf(target), describeTarget(target))).moveTo();
    },
    // The element's innerText, as Playwright reads it (WebDriver's own visible-text rules differ).
    text: async (target) =>
      (
        await browser.execute(
          (el: HTMLElement) => el.innerText,
          (await first(queryOf(target), describeTarget(target))) as unknown as HTMLElement,
        )
      ).trim(),
    attribute: async (target, name) =>
      (await (await first(queryOf(target), describeTarget(target))).getAttribute(name)) ?? null,
    evaluate: <R, A>(fn: (arg: A) => R | Promise<R>, arg?: A) =>
      // Execute Script waits for a returned promise, so async functions come back settled.
      browser.execute(fn as unknown as (arg: unknown) => R, arg as unknown) as Promise<R>,
  };

  return {
    driver,
    async close() {
      await browser.deleteSession().catch(() => undefined);
    },
  };
}
