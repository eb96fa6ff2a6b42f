import type { Browser, BrowserContext, Page } from 'playwright-core';
import { startBrowserHost, type BrowserHost, type StartOptions } from './browserHost';
import { launchChromium } from './chromium';
import type { Driver } from './driver';
import { playwrightDriver } from './playwrightDriver';

export interface Session {
  host: BrowserHost;
  browser: Browser;
  context: BrowserContext;
  page: Page;
  driver: Driver;
  /** Page errors, unhandled rejections and console errors seen so far. */
  problems: string[];
  /** The page's console warnings (failures it handled itself), for failure messages. */
  warnings: string[];
  /** The host's scripted window state (test hooks). */
  windowState(): Promise<{ visible: boolean; minimized: boolean; maximized: boolean }>;
  /**
   * Calls one of the host's test routes ("/__test/..."), which need what the page's own calls
   * need: the session cookie and the run's key (read from the page that opened the address).
   */
  testRoute(path: string, init?: RequestInit): Promise<Response>;
  close(): Promise<void>;
}

export interface SessionOptions extends StartOptions {
  viewport?: { width: number; height: number };
  colorScheme?: 'light' | 'dark';
  locale?: string;
}

/**
 * A browser host with its test hooks, the development service as its online
 * service, and one Chromium page on exactly the address the host printed.
 */
export async function openSession(serviceBase: string, options: SessionOptions = {}): Promise<Session> {
  const host = await startBrowserHost({
    ...options,
    args: [
      '--test-hooks',
      '--service-base-url',
      serviceBase,
      // The check two seconds after start finds nothing to offer, unless a test names its own channel.
      ...(options.args?.includes('--updater-endpoint')
        ? []
        : ['--updater-endpoint', `${serviceBase}/update/none/latest.json`]),
      ...(options.args ?? []),
    ],
  });
  const browser = await launchChromium();
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1330, height: 830 },
    colorScheme: options.colorScheme ?? 'light',
    locale: options.locale ?? 'zh-CN',
  });
  const page = await context.newPage();
  const problems: string[] = [];
  const warnings: string[] = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    // A refused command shows in the console as a failed load; the page handles those itself.
    if (message.type() === 'warning') warnings.push(message.text());
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
      problems.push(`console error: ${message.text()} (${message.location().url})`);
    }
  });
  await page.addInitScript(() => {
    window.addEventListener('unhandledrejection', (event) => {
      console.error('unhandled rejection:', String((event as PromiseRejectionEvent).reason));
    });
  });
  await page.goto(host.url);
  // The answer to the printed address is the page, with the key; the routes behind the page ask
  // for the key besides the cookie.
  const key = await page.evaluate(() => (window as unknown as { __QUILLORA__: { key: string } }).__QUILLORA__.key);
  const cookie = (await context.cookies(host.origin)).map((c) => `${c.name}=${c.value}`).join('; ');
  const testRoute = (path: string, init: RequestInit = {}) =>
    fetch(host.origin + path, {
      ...init,
      headers: { ...(init.headers as Record<string, string>), Cookie: cookie, 'Quillora-Invoke-Key': key },
    });
  return {
    host,
    browser,
    context,
    page,
    driver: playwrightDriver(page, host.url),
    problems,
    warnings,
    windowState: async () => (await testRoute('/__test/window')).json(),
    testRoute,
    async close() {
      await browser.close();
      await host.stop();
    },
  };
}

/** The page's bridge, which a host started for tests exposes as `window.quilloraBridge`. */
export interface TestBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}

/**
 * Waits for the page's scripts to have put up its bridge and taken over the first screen (which
 * stays inert until then): the page shows that screen before they run, and its load event may
 * come before they have.
 */
export const bridgeReady = (page: Page) =>
  page.waitForFunction(() => 'quilloraBridge' in window && !document.getElementById('root')?.hasAttribute('inert'));

/** Calls a command through the page's bridge. */
export const callOnPage = async <T = unknown>(page: Page, cmd: string, args?: Record<string, unknown>) => {
  await bridgeReady(page);
  return page.evaluate(
    ([c, a]) => (window as unknown as { quilloraBridge: TestBridge }).quilloraBridge.invoke(c, a) as Promise<T>,
    [cmd, args] as [string, Record<string, unknown> | undefined],
  );
};
