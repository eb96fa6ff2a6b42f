import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { pollUntil, type Driver } from '../driver';
import { writeWav } from '../wav';
import { invokeThroughPage, waitForBridge } from './bridge';
import type { ProgramRun } from './run';
import { acceptAgreement } from './shell';

interface Media {
  paused: boolean;
  time: number;
}

/** What the page's audio elements are doing. */
const media = (d: Driver) =>
  d.evaluate(() => [...document.querySelectorAll('audio')].map((a) => ({ paused: a.paused, time: a.currentTime })));

const playing = (list: Media[]) => list.filter((m) => !m.paused);

async function resolved<T>(d: Driver, cmd: string, args?: Record<string, unknown>): Promise<T> {
  const outcome = await invokeThroughPage(d, cmd, args);
  if (!('resolved' in outcome)) throw new Error(`${cmd} failed: ${JSON.stringify(outcome)}`);
  return outcome.resolved as T;
}

async function titleShows(d: Driver, part: string, timeoutMs = 15_000) {
  const title = await pollUntil(
    () => d.text({ testId: 'player-title' }).catch(() => ''),
    (t) => t.includes(part),
    {
      timeoutMs,
    },
  );
  expect(title).toContain(part);
}

/**
 * Local songs as the program plays them: a saved queue restored after a start, played from its
 * saved position, the next song started by itself when one ends, one element playing at a time,
 * and the queue restored again after a restart.
 */
export function playerScenarios(run: () => ProgramRun): void {
  let music = '';
  beforeAll(() => {
    music = mkdtempSync(join(tmpdir(), 'quillora-e2e-music-'));
    writeWav(join(music, 'a-short.wav'), 2, 330);
    writeWav(join(music, 'b-long.wav'), 20, 440);
  });
  afterAll(() => {
    if (music) rmSync(music, { recursive: true, force: true });
  });

  it('plays a restored queue, goes on by itself after a song ends, and restores it again after a restart', async () => {
    let d = run().driver();
    // On a fresh profile the page first shows the agreement; once accepted, the layout.
    const shown = await pollUntil(
      () =>
        d.evaluate(() =>
          document.querySelector('[data-testid="app-layout"]')
            ? 'layout'
            : document.body.innerText.includes('用户协议与法律声明')
              ? 'agreement'
              : null,
        ),
      (v) => v !== null,
      { timeoutMs: 20_000 },
    );
    if (shown === 'agreement') await acceptAgreement(d);

    const library = await resolved<{ id: string }>(d, 'add_music_library', { path: music });
    await resolved(d, 'scan_music_library', { libraryId: library.id });
    const ids = (await resolved<Array<{ id: string }>>(d, 'list_local_tracks'))
      .map((t) => t.id)
      .filter((id) => id.includes(music))
      .sort();
    expect(ids).toHaveLength(2);
    await resolved(d, 'save_play_queue', {
      input: {
        queueTrackIds: ids,
        snapshot: { currentTrackId: ids[0], currentIndex: 0, playMode: 'sequence', volume: 0.5, currentTime: 0.5 },
      },
    });

    // A start restores the queue paused at its saved position.
    d = await run().relaunch();
    await waitForBridge(d);
    await titleShows(d, 'a-short');
    expect(playing(await media(d))).toHaveLength(0);

    await d.click('button', '播放');
    const started = await pollUntil(
      () => media(d),
      (m) => playing(m).length === 1 && playing(m)[0].time > 0.6,
    );
    expect(playing(started)).toHaveLength(1);

    // The two-second song ends and the next one starts by itself; one element plays.
    await titleShows(d, 'b-long');
    const next = await pollUntil(
      () => media(d),
      (m) => playing(m).length === 1 && playing(m)[0].time > 0.5,
    );
    expect(next).toHaveLength(1);
    expect(playing(next)).toHaveLength(1);

    // Seeking moves the element.
    await d.evaluate(() => {
      const audio = document.querySelector('audio');
      if (audio) audio.currentTime = 12;
    });
    const moved = await pollUntil(
      () => media(d),
      (m) => (m[0]?.time ?? 0) >= 12,
    );
    expect(moved[0].time).toBeGreaterThanOrEqual(12);
    await d.screenshot(run().screenshotPath('player-playing'));

    // The queue is saved (800 ms after the change); after a restart it is there, paused, and plays on.
    await new Promise((done) => setTimeout(done, 1500));
    d = await run().relaunch();
    await waitForBridge(d);
    await titleShows(d, 'b-long');
    expect(playing(await media(d))).toHaveLength(0);
    await d.click('button', '播放');
    const resumed = await pollUntil(
      () => media(d),
      (m) => playing(m).length === 1 && playing(m)[0].time > 0.3,
    );
    expect(playing(resumed)).toHaveLength(1);
    await d.click('button', '暂停');
  });
}
