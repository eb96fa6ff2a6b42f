import { mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { remote } from 'webdriverio';
import { describeTarget, type PageDriver, type Target } from '../driver';
import { screenshotDir } from '../playwrightDriver';

/** The page's origin in the desktop program. */
export const desktopOrigin = 'quillora://localhost/';

/** A target as it travels to the page: regular expressions as source and flags. */
type WireText = string | { source: string; flags: string };
type WireTarget = { role: string; name?: WireText } | { label: WireText } | { text: WireText } | { testId: string };

function toWire(target: Target): string {
  const text = (value: string | RegExp): WireText =>
    value instanceof RegExp ? { source: value.source, flags: value.flags } : value;
  if ('role' in target) return JSON.stringify({ role: target.role, ...(target.name === undefined ? {} : { name: text(target.name) }) });
  if ('label' in target) return JSON.stringify({ label: text(target.label) });
  if ('text' in target) return JSON.stringify({ text: text(target.text) });
  return JSON.stringify({ testId: target.testId });
}

/**
 * Runs in the page: every visible element that matches the target, in
 * document order. A small stand-in for Playwright's role, label and text
 * locators, with the same text matching (case-insensitive part of the
 * collapsed text, or a regular expression); implicit roles cover the
 * elements the page's kit renders.
 */
function findTargets(wire: string): Element[] {
  const target = JSON.parse(wire) as WireTarget;
  const collapse = (s: string | null | undefined) => (s ?? '').replace(/\s+/g, ' ').trim();
  const matches = (value: string, want: WireText) =>
    typeof want === 'string' ? value.toLowerCase().includes(collapse(want).toLowerCase()) : new RegExp(want.source, want.flags).test(value);
  const visible = (el: Element) => {
    if (el.closest('[aria-hidden="true"], [hidden]')) return false;
    const style = getComputedStyle(el);
    return style.visibility !== 'hidden' && style.display !== 'none' && el.getClientRects().length > 0;
  };
  const textOf = (el: Element) => collapse((el as HTMLElement).innerText ?? el.textContent);
  const byIds = (ids: string | null) =>
    collapse((ids ?? '').split(/\s+/).map((id) => (id ? textOf(document.getElementById(id) ?? document.createElement('i')) : '')).join(' '));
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
    if (tag === 'nav') return 'navigation';
    if (tag === 'main') return 'main';
    return '';
  };
  const roleOf = (el: Element) => (el.getAttribute('role') ?? '').split(/\s+/)[0] || implicitRole(el);
  const nameOf = (el: Element) =>
    labelOf(el) || (['textbox', 'searchbox', 'combobox'].includes(roleOf(el)) ? collapse(el.getAttribute('placeholder')) : textOf(el)) ||
    collapse(el.getAttribute('title') ?? el.getAttribute('alt'));

  const all = Array.from(document.querySelectorAll('body *'));
  if ('testId' in target) return all.filter((el) => el.getAttribute('data-testid') === target.testId);
  if ('role' in target)
    return all.filter((el) => roleOf(el) === target.role && visible(el) && (target.name === undefined || matches(nameOf(el), target.name)));
  if ('label' in target)
    return all.filter(
      (el) => (el.matches('input, textarea, select, [role="textbox"], [role="combobox"], [role="checkbox"], [role="switch"]') || el.hasAttribute('aria-label')) &&
        visible(el) && matches(labelOf(el), target.label),
    );
  const want = target.text;
  const hits = all.filter((el) => visible(el) && matches(textOf(el), want));
  // The innermost elements only: a hit none of whose children is a hit too.
  return hits.filter((el) => !hits.some((other) => other !== el && el.contains(other)));
}

export interface WebDriverSession {
  driver: PageDriver;
  /** Ends the WebDriver session; the program's window stays as it is. */
  close(): Promise<void>;
}

/** Opens a WebDriver session on WebKitWebDriver at `port`, which drives the desktop program's window "main". */
export async function openWebDriverSession(
  port: number,
  /** Takes the picture for screenshot(); WebKitGTK's own snapshot of the view comes out blank under Xvfb. */
  capture: (path: string) => Promise<void>,
): Promise<WebDriverSession> {
  const browser = await remote({
    hostname: '127.0.0.1',
    port,
    path: '/',
    logLevel: 'warn',
    connectionRetryCount: 0,
    // WebKitWebDriver speaks classic WebDriver; no BiDi socket is asked for.
    capabilities: { 'wdio:enforceWebDriverClassic': true } as WebdriverIO.Capabilities,
  });
  await browser.addLocatorStrategy('target', findTargets as unknown as (selector: string) => HTMLElement[]);

  async function element(target: Target, timeoutMs = 10_000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = await browser.custom$$('target', toWire(target));
      for (const el of found) if (await el.isDisplayed().catch(() => false)) return el;
      if (Date.now() >= deadline) throw new Error(`no visible element with ${describeTarget(target)} within ${timeoutMs} ms`);
      await new Promise((done) => setTimeout(done, 100));
    }
  }

  const driver: PageDriver = {
    engine: 'webkitgtk',
    host: 'desktop',
    async open(path) {
      await browser.url(new URL(path === '' ? 'index.html' : path, desktopOrigin).href);
    },
    url: () => browser.getUrl(),
    title: () => browser.getTitle(),
    async waitFor(target, timeoutMs) {
      await element(target, timeoutMs);
    },
    async click(target) {
      await (await element(target)).click();
    },
    async type(target, text) {
      const field = await element(target);
      await field.clearValue();
      await field.addValue(text);
    },
    text: async (target) => (await (await element(target)).getText()).trim(),
    attribute: async (target, name) => (await (await element(target)).getAttribute(name)) ?? null,
    evaluate: <R, A>(fn: (arg: A) => R | Promise<R>, arg?: A) =>
      // Execute Script waits for a returned promise, so async functions come back settled.
      browser.execute(fn as unknown as (arg: unknown) => R, arg as unknown) as Promise<R>,
    async screenshot(name) {
      const path = resolve(screenshotDir, `${name}.png`);
      mkdirSync(dirname(path), { recursive: true });
      // Let the page paint what it has before the X server's picture is taken.
      await browser.execute(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(null)))));
      await capture(path);
      return path;
    },
  };

  return {
    driver,
    async close() {
      await browser.deleteSession().catch(() => undefined);
    },
  };
}
