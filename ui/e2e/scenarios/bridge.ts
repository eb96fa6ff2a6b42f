import { expect, it } from 'vitest';
import { pollUntil, type PageDriver } from '../driver';

/** A command's outcome as the page's own bridge gives it, keeping whether a rejection was a text or an object. */
export type Outcome = { resolved: unknown } | { rejected: unknown; rejectedType: string };

/**
 * Calls a command through the page's own bundled bridge, which a host started
 * for tests exposes as `window.quilloraBridge`.
 */
export function invokeThroughPage(driver: PageDriver, cmd: string, args?: Record<string, unknown>): Promise<Outcome> {
  return driver.evaluate(
    async ([cmd, args]) => {
      const bridge = (window as unknown as { quilloraBridge: { invoke(c: string, a?: unknown): Promise<unknown> } })
        .quilloraBridge;
      try {
        return { resolved: await bridge.invoke(cmd, args) };
      } catch (error) {
        return {
          rejectedType: error instanceof Error ? 'Error' : typeof error,
          rejected: error instanceof Error ? error.message : error,
        };
      }
    },
    [cmd, args ?? null] as [string, Record<string, unknown> | null],
  );
}

/** Waits until the page's bundle has set up its bridge. */
export async function waitForBridge(driver: PageDriver): Promise<void> {
  const ready = await pollUntil(() => driver.evaluate(() => 'quilloraBridge' in window), Boolean, { timeoutMs: 20_000 });
  expect(ready, 'the page never exposed its bridge').toBe(true);
}

/**
 * The page's bridge against the real back end: answers, the two kinds of
 * refusal, the page's first screen and the second page with the shared chunk.
 * `driver()` is called inside each test, after the suite's set-up has run.
 */
export function bridgeScenarios(driver: () => PageDriver): void {
  it('resolves greet with the greeting', async () => {
    const outcome = await invokeThroughPage(driver(), 'greet', { name: 'Ada' });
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
      (outcome) => expect(outcome).toStrictEqual({ rejectedType: 'object', rejected: { code: 'INVALID_INPUT', message: '名称不能为空' } }),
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
    [
      'a plugin command the window is not granted with the ACL text',
      'plugin:window|set_focus',
      {},
      (outcome) =>
        expect(outcome).toStrictEqual({ rejectedType: 'string', rejected: 'Command plugin:window|set_focus not allowed by ACL' }),
    ],
  ])('rejects %s', async (_name, cmd, args, check) => {
    check(await invokeThroughPage(driver(), cmd, args));
  });

  it('shows the back end version on the page', async () => {
    const d = driver();
    const status = { testId: 'backend-status' };
    await d.waitFor(status);
    const settled = await pollUntil(() => d.attribute(status, 'data-status'), (s) => s !== 'checking');
    expect(settled).not.toBe('checking');
    expect(await d.text(status)).toContain('version 0.2.2');
    await d.screenshot(d.host === 'desktop' ? 'desktop-bridge' : 'bridge');
  });

  it('serves the desktop-lyrics page with the shared chunk', async () => {
    const d = driver();
    try {
      await d.open('desktop-lyrics.html');
      expect(await d.title()).toBe('桌面歌词');
      expect(await d.evaluate(() => document.documentElement.lang)).toBe('zh-CN');
      const host = await pollUntil(
        () => d.evaluate(() => document.querySelector('main')?.getAttribute('data-host') ?? null),
        (value) => value !== null,
      );
      expect(host).toBe(d.host);
    } finally {
      await d.open('');
      await waitForBridge(d);
    }
  });
}
