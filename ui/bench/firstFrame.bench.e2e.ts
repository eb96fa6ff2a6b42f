import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { browserHostAvailable } from '../e2e/browserHost';
import { devServiceAvailable, startDevService } from '../e2e/devService';
import { acceptAgreement } from '../e2e/scenarios/shell';
import { openSession } from '../e2e/session';
import { writeWav } from '../e2e/wav';

const runs = Number(process.env.RUNS ?? 15);

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const call = <T = unknown>(page: Page, cmd: string, args?: Record<string, unknown>) =>
  page.evaluate(
    ([c, a]) =>
      (
        window as unknown as { quilloraBridge: { invoke(c: string, a?: unknown): Promise<unknown> } }
      ).quilloraBridge.invoke(c, a) as Promise<T>,
    [cmd, args] as [string, Record<string, unknown> | undefined],
  );

/**
 * From a click on a local song in the queue to its first audio frame: the "playing" event of
 * the element that the click created.
 */
describe.skipIf(!browserHostAvailable() || !devServiceAvailable())('first frame of a local song', () => {
  it('starts a local file soon after the click', async () => {
    const music = mkdtempSync(join(tmpdir(), 'quillora-bench-music-'));
    for (let i = 0; i < 4; i++) writeWav(join(music, `song-${i}.wav`), 30, 300 + i * 50, 44100);
    const dev = await startDevService();
    const session = await openSession(dev.base);
    const times: number[] = [];
    try {
      const { page } = session;
      await acceptAgreement(session.driver);
      const library = await call<{ id: string }>(page, 'add_music_library', { path: music });
      await call(page, 'scan_music_library', { libraryId: library.id });
      const ids = (await call<Array<{ id: string }>>(page, 'list_local_tracks')).map((t) => t.id).sort();
      await call(page, 'save_play_queue', {
        input: {
          queueTrackIds: ids,
          snapshot: { currentTrackId: ids[0], currentIndex: 0, playMode: 'sequence', volume: 0.5, currentTime: 0 },
        },
      });
      await page.reload();
      await page.getByTestId('player-title').filter({ hasText: 'song-0' }).waitFor();
      await page.getByRole('button', { name: '播放队列', exact: true }).click();
      const rows = page.getByTestId('queue-row');
      await rows.nth(3).waitFor();
      // Every new element reports when it first plays, measured from the last click.
      await page.evaluate(() => {
        const w = window as unknown as { __clickAt: number; __firstFrame: number | null };
        document.addEventListener(
          'pointerdown',
          () => ((w.__clickAt = performance.now()), (w.__firstFrame = null)),
          true,
        );
        new MutationObserver((records) => {
          for (const r of records)
            for (const node of r.addedNodes)
              if (node instanceof HTMLAudioElement)
                node.addEventListener('playing', () => (w.__firstFrame ??= performance.now() - w.__clickAt), {
                  once: true,
                });
        }).observe(document.body, { childList: true });
      });
      for (let i = 0; i < runs + 1; i++) {
        await rows
          .nth(1 + (i % 3))
          .getByRole('button', { name: '播放' })
          .click();
        await page.waitForFunction(() => (window as unknown as { __firstFrame: number | null }).__firstFrame !== null);
        const t = await page.evaluate(() => (window as unknown as { __firstFrame: number }).__firstFrame);
        if (i > 0) times.push(t); // the first play warms the file cache and the decoder
      }
    } finally {
      await session.close();
      await dev.stop();
      rmSync(music, { recursive: true, force: true });
    }
    const report = {
      median: Math.round(median(times)),
      min: Math.round(Math.min(...times)),
      max: Math.round(Math.max(...times)),
      runs: times.length,
    };
    console.log(`click to first audio frame of a local song (Chromium, browser host): ${JSON.stringify(report)} ms`);
    expect(times).toHaveLength(runs);
  });
});
