import { expect, it } from 'vitest';
import type { LoadPlayQueueResult, SavePlayQueueInput } from '../../platform';
import { pollUntil, type Driver } from '../driver';

/** A command's outcome as the page's own bridge gives it, keeping whether a rejection was a text or an object. */
export type Outcome = { resolved: unknown } | { rejected: unknown; rejectedType: string };

/**
 * Calls a command through the page's own bundled bridge, which a host started
 * for tests exposes as `window.quilloraBridge`.
 */
export function invokeThroughPage(driver: Driver, cmd: string, args?: Record<string, unknown>): Promise<Outcome> {
  return driver.evaluate(
    async ([cmd, args]) => {
      const bridge = (window as unknown as { quilloraBridge: { invoke(c: string, a?: unknown): Promise<unknown> } })
        .quilloraBridge;
      try {
        return { resolved: await bridge.invoke(cmd, args ?? undefined) };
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

/** As invokeThroughPage, for a command that must succeed: its value, or an error naming the outcome. */
export async function invokeResolved<T>(d: Driver, cmd: string, args?: Record<string, unknown>): Promise<T> {
  const outcome = await invokeThroughPage(d, cmd, args);
  if (!('resolved' in outcome)) throw new Error(`${cmd} failed: ${JSON.stringify(outcome)}`);
  return outcome.resolved as T;
}

/** Adds `folder` to the music folders, scans it and gives the sorted ids of its songs. */
export async function scanFolder(d: Driver, folder: string): Promise<string[]> {
  const library = await invokeResolved<{ id: string }>(d, 'add_music_library', { path: folder });
  await invokeResolved(d, 'scan_music_library', { libraryId: library.id });
  return (await invokeResolved<Array<{ id: string }>>(d, 'list_local_tracks'))
    .map((t) => t.id)
    .filter((id) => id.includes(folder))
    .sort();
}

/**
 * Stores this queue for the next start, behind the page's back. The page saves its own queue a
 * moment after each change and its position every five seconds while a song is current; one such
 * save landing between this one and the restart (seconds on a busy machine) would put the page's
 * own song back. So the page's timers are stopped first: until the restart it saves nothing more.
 */
export async function storeQueueForTheNextStart(d: Driver, input: SavePlayQueueInput) {
  await d.evaluate(() => {
    const newest = window.setTimeout(() => undefined, 0);
    for (let id = 1; id <= newest; id++) {
      window.clearTimeout(id);
      window.clearInterval(id);
    }
  });
  await invokeResolved(d, 'save_play_queue', { input });
}

/** The title of the stored queue's current song, or null. */
export function storedCurrentTitle(q: LoadPlayQueueResult): string | null {
  return q.queue.find((t) => t.id === q.snapshot?.currentTrackId)?.title ?? null;
}

/**
 * Waits until the queue that the back end has stored passes `accept`, and gives it. The page
 * saves the queue a moment after each change, so what a restart restores is read, not guessed
 * from a pause; the limit is generous, for a slow machine.
 */
export async function queueStored(
  d: Driver,
  accept: (q: LoadPlayQueueResult) => boolean,
  what: string,
): Promise<LoadPlayQueueResult> {
  const stored = await pollUntil(() => invokeResolved<LoadPlayQueueResult>(d, 'load_play_queue'), accept, {
    timeoutMs: 30_000,
    intervalMs: 200,
  });
  const summary = { titles: stored.queue.map((t) => t.title), snapshot: stored.snapshot };
  expect(accept(stored), `the stored queue ${what}: ${JSON.stringify(summary)}`).toBe(true);
  return stored;
}

/**
 * Asks the page to end the program through the process plugin, as it does
 * when the user agreement is refused. The call goes out once this script has
 * answered, since no answer outlives the process.
 */
export async function exitThroughPage(driver: Driver, code: number): Promise<void> {
  await driver.evaluate((exitCode) => {
    const bridge = (window as unknown as { quilloraBridge: { invoke(c: string, a?: unknown): Promise<unknown> } })
      .quilloraBridge;
    setTimeout(() => void bridge.invoke('plugin:process|exit', { code: exitCode }).catch(() => undefined), 200);
  }, code);
}

/**
 * Waits until the page's bundle has set up its bridge. A failure says what the page was doing
 * meanwhile (its address and load state, each change with the time it was seen).
 */
export async function waitForBridge(driver: Driver): Promise<void> {
  const started = Date.now();
  const seen: string[] = [];
  const state = await pollUntil(
    () => driver.evaluate(() => ('quilloraBridge' in window ? 'ready' : `${document.readyState} at ${location.href}`)),
    (now) => {
      if (!seen.at(-1)?.endsWith(`: ${now}`)) seen.push(`${Date.now() - started} ms: ${now}`);
      return now === 'ready';
    },
    { timeoutMs: 20_000 },
  );
  expect(state, `the page never exposed its bridge; it was\n${seen.join('\n')}`).toBe('ready');
}

/**
 * The page's bridge against the real back end: answers, the two kinds of
 * refusal and the ACL's, and the second page with the shared chunk.
 * `driver()` is called inside each test, after the suite's set-up has run.
 */
export function bridgeScenarios(driver: () => Driver): void {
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
    [
      'a plugin command the window is not granted with the ACL text',
      'plugin:window|set_focus',
      {},
      (outcome) =>
        expect(outcome).toStrictEqual({
          rejectedType: 'string',
          rejected: 'Command plugin:window|set_focus not allowed by ACL',
        }),
    ],
  ])('rejects %s', async (_name, cmd, args, check) => {
    check(await invokeThroughPage(driver(), cmd, args));
  });

  it('serves the desktop-lyrics page with the shared chunk, which follows the lyrics sent to it', async () => {
    const d = driver();
    try {
      await d.open('desktop-lyrics.html');
      expect(await d.title()).toBe('桌面歌词');
      expect(await d.rootAttribute('lang')).toBe('zh-CN');
      // The page's script runs: it waits for the main page's lyrics.
      await d.waitForText('等待连接...');
      await waitForBridge(d);
      // The main page's event, sent through the back end as the main page sends it, reaches the
      // lyrics page, which highlights the line sung at that time and shows names as text.
      const sent = await invokeThroughPage(d, 'plugin:event|emit', {
        event: 'lyrics-sync',
        payload: {
          lyric: '[00:01.00]first\n[00:03.00]second\n[00:05.00]third',
          currentTime: 3.5,
          trackTitle: '<i>Song</i>',
          artistName: 'Singer',
        },
      });
      expect(sent).toHaveProperty('resolved');
      const shown = await pollUntil(
        () =>
          d.evaluate(() => ({
            current: document.querySelector('.desktop-lyrics-line.is-current')?.textContent ?? null,
            title: document.querySelector('.desktop-lyrics-title')?.textContent ?? null,
          })),
        (v) => v.current === 'second',
      );
      expect(shown).toStrictEqual({ current: 'second', title: '<i>Song</i>' });
      await d.waitForNoText('等待连接...');
      // The strip alone is tinted: around it the window stays see-through.
      expect(await d.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgba(0, 0, 0, 0)');
    } finally {
      await d.open('');
      await waitForBridge(d);
    }
  });
}
