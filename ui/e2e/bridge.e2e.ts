import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { browserHostAvailable, browserHostPath, startBrowserHost, type BrowserHost } from './browserHost';
import { launchChromium } from './chromium';

const available = browserHostAvailable();
const skipNote = `skipped: no browser host executable at ${browserHostPath} (build it or set QUILLORA_BROWSER_HOST)`;
if (!available) console.warn(`bridge.e2e.ts ${skipNote}`);

type Outcome = { resolved: unknown } | { rejected: unknown; rejectedType: string };

interface TestBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}

describe.skipIf(!available)(`bridge against the browser host${available ? '' : ` (${skipNote})`}`, () => {
  let host: BrowserHost | undefined;
  let browser: Browser | undefined;
  let context: BrowserContext;
  let page: Page;

  /**
   * Calls a command through the page's own bundled bridge and brings the
   * outcome back, keeping whether a rejection was a text or an object.
   */
  function call(cmd: string, args?: Record<string, unknown>): Promise<Outcome> {
    return page.evaluate(
      async ([cmd, args]) => {
        const bridge = (window as unknown as { quilloraBridge: TestBridge }).quilloraBridge;
        try {
          return { resolved: await bridge.invoke(cmd, args) };
        } catch (error) {
          return {
            rejectedType: error instanceof Error ? 'Error' : typeof error,
            rejected: error instanceof Error ? error.message : error,
          };
        }
      },
      [cmd, args] as [string, Record<string, unknown> | undefined],
    );
  }

  beforeAll(async () => {
    host = await startBrowserHost({ args: ['--test-hooks'] });
    browser = await launchChromium();
    // One context for every page of this host: the session cookie belongs to it.
    context = await browser.newContext({ viewport: { width: 1330, height: 830 } });
    page = await context.newPage();
    await page.goto(host.url);
    await page.waitForFunction(() => 'quilloraBridge' in window);
  });

  afterAll(async () => {
    await browser?.close();
    await host?.stop();
  });

  it('resolves greet with the greeting', async () => {
    const outcome = await call('greet', { name: 'Ada' });
    expect(outcome).toHaveProperty('resolved');
    const value = (outcome as { resolved: unknown }).resolved;
    expect(typeof value).toBe('string');
    expect(value as string).toMatch(/^Hello, Ada! /);
  });

  it.each<[string, string, Record<string, unknown> | undefined, (outcome: Outcome) => void]>([
    [
      'an empty name with the error payload object',
      'greet',
      { name: '' },
      (outcome) =>
        expect(outcome).toStrictEqual({
          rejectedType: 'object',
          rejected: { code: 'INVALID_INPUT', message: '名称不能为空' },
        }),
    ],
    [
      'a missing argument with the IPC layer text',
      'greet',
      {},
      (outcome) => {
        expect(outcome).toMatchObject({ rejectedType: 'string' });
        expect((outcome as { rejected: string }).rejected).toContain('invalid args `name` for command `greet`');
      },
    ],
    [
      'an unknown command with the IPC layer text',
      'nope',
      undefined,
      (outcome) => expect(outcome).toStrictEqual({ rejectedType: 'string', rejected: 'Command nope not found' }),
    ],
  ])('rejects %s', async (_name, cmd, args, check) => {
    check(await call(cmd, args));
  });

  it('refuses the page to a browser that did not open the printed address', async () => {
    const stranger = await browser!.newContext();
    try {
      const other = await stranger.newPage();
      const response = await other.goto(host!.origin);
      expect(response?.status()).toBe(403);
      expect(await other.content()).not.toContain('__QUILLORA__');
      // The secret has been spent by the first page.
      expect((await other.goto(host!.url))?.status()).toBe(403);
    } finally {
      await stranger.close();
    }
  });

  it('serves the desktop-lyrics page with the shared chunk', async () => {
    const lyrics = await context.newPage();
    try {
      await lyrics.goto(new URL('desktop-lyrics.html', host!.url).href);
      expect(await lyrics.title()).toBe('桌面歌词');
      expect(await lyrics.getAttribute('html', 'lang')).toBe('zh-CN');
      await lyrics.getByText('等待连接...').waitFor();
      // The main page's event reaches the lyrics page, which highlights the line sung at that time.
      await page.evaluate(() =>
        (window as unknown as { quilloraBridge: TestBridge }).quilloraBridge.invoke('plugin:event|emit', {
          event: 'lyrics-sync',
          payload: {
            lyric: '[00:01.00]first\n[00:03.00]second\n[00:05.00]third',
            currentTime: 3.5,
            trackTitle: '<i>Song</i>',
            artistName: 'Singer',
          },
        }),
      );
      await lyrics.locator('.desktop-lyrics-line.is-current').filter({ hasText: 'second' }).waitFor();
      expect(await lyrics.locator('.desktop-lyrics-title').textContent()).toBe('<i>Song</i>');
      expect(await lyrics.getByText('等待连接...').count()).toBe(0);
    } finally {
      await lyrics.close();
    }
  });
});
