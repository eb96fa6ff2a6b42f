import type { Browser, BrowserContext, Page, Request as PageRequest } from 'playwright-core';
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
  /** The page's calls to the host so far, for failure messages. */
  calls: PageCall[];
  /** The host's scripted window state (test hooks). */
  windowState(): Promise<{ visible: boolean; minimized: boolean; maximized: boolean }>;
  /**
   * Calls one of the host's test routes ("/__test/..."), which need what the page's own calls
   * need: the session cookie and the run's key (read from the page that opened the address).
   */
  testRoute(path: string, init?: RequestInit): Promise<Response>;
  close(): Promise<void>;
}

/** One request of the page to its host (`/ipc`): when it went out and how it ended. */
export interface PageCall {
  /** The command or plugin call, from the request's body. */
  cmd: string;
  /** Milliseconds since the session opened. */
  sentAt: number;
  endedAt?: number;
  /** The HTTP status, or the network's error text when the request failed. */
  outcome?: number | string;
  /** The body of an answer of 400 or more. */
  error?: string;
}

/**
 * The page's calls as lines, with the host's standard error: what a failed test prints, so that
 * a call that took long or failed under load shows where the time went.
 */
export function describeCalls(session: Session): string {
  const lines = session.calls.map((c) => {
    const took = c.endedAt === undefined ? 'unanswered' : `${c.endedAt - c.sentAt} ms`;
    return `  ${c.sentAt} ms ${c.cmd}: ${took}, ${c.outcome ?? '-'}${c.error ? ` ${c.error}` : ''}`;
  });
  return `the page's calls:\n${lines.join('\n')}\nhost stderr:\n${session.host.stderr().slice(-4000)}`;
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
  const calls: PageCall[] = [];
  const opened = Date.now();
  const pending = new Map<PageRequest, PageCall>();
  page.on('request', (request) => {
    if (new URL(request.url()).pathname !== '/ipc') return;
    let cmd = '?';
    try {
      cmd = String((JSON.parse(request.postData() ?? '{}') as { cmd?: unknown }).cmd);
    } catch {
      // not JSON: listed as it is
    }
    const call: PageCall = { cmd, sentAt: Date.now() - opened };
    calls.push(call);
    pending.set(request, call);
  });
  page.on('requestfinished', (request) => {
    const call = pending.get(request);
    if (!call) return;
    pending.delete(request);
    call.endedAt = Date.now() - opened;
    void request.response().then(async (response) => {
      call.outcome = response?.status();
      if (response && response.status() >= 400) call.error = (await response.text().catch(() => '')).slice(0, 300);
    });
  });
  page.on('requestfailed', (request) => {
    const call = pending.get(request);
    if (!call) return;
    pending.delete(request);
    call.endedAt = Date.now() - opened;
    call.outcome = request.failure()?.errorText ?? 'failed';
  });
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
    calls,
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
