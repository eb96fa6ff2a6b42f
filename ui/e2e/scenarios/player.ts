import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { DEMO_ACCOUNT } from '../devService';
import { pollUntil, type Driver } from '../driver';
import { writeWav } from '../wav';
import { invokeResolved as resolved, scanFolder, waitForBridge } from './bridge';
import type { ProgramRun } from './run';
import { reachLayout } from './shell';

interface Media {
  paused: boolean;
  time: number;
}

/** What the page's audio elements are doing. */
const media = (d: Driver) =>
  d.evaluate(() => [...document.querySelectorAll('audio')].map((a) => ({ paused: a.paused, time: a.currentTime })));

const playing = (list: Media[]) => list.filter((m) => !m.paused);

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
 * Songs as the program plays them: a saved queue of local songs restored after a start, played
 * from its saved position, the next song started by itself when one ends, one element playing at
 * a time, and the queue restored again after a restart; then an online song of the service in a
 * restored queue, with its lyrics and its play reported.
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
    await reachLayout(d);
    const ids = await scanFolder(d, music);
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
    const saved = await pollUntil(
      () => resolved<{ snapshot: { currentTrackId: string | null } | null }>(d, 'load_play_queue', {}),
      (q) => q.snapshot?.currentTrackId === ids[1],
      { timeoutMs: 20_000 },
    );
    expect(saved.snapshot?.currentTrackId).toBe(ids[1]);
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

  it('plays an online song from a restored queue with its lyrics following the time, reports it and goes on', async () => {
    let d = run().driver();
    await run().service().reset();
    await resolved(d, 'login_music_account', { input: DEMO_ACCOUNT });
    const online = await resolved<{ id: string }>(d, 'prepare_cloud_track', {
      candidate: {
        id: '1002',
        name: '夜空中的灯塔',
        artistName: '林晓',
        album: '四季',
        duration: 4,
        coverUrl: null,
        audioUrl: '/music/1002',
      },
    });
    const local = (await resolved<Array<{ id: string }>>(d, 'list_local_tracks'))
      .map((t) => t.id)
      .filter((id) => id.includes(music))
      // b-long: the two-second song may be over before a slow machine looks for it playing.
      .sort()[1];
    await resolved(d, 'save_play_queue', {
      input: {
        queueTrackIds: [online.id, local],
        snapshot: { currentTrackId: online.id, currentIndex: 0, playMode: 'sequence', volume: 0.5, currentTime: 0 },
      },
    });
    d = await run().relaunch();
    await waitForBridge(d);
    await titleShows(d, '夜空中的灯塔');
    expect(playing(await media(d))).toHaveLength(0);

    await d.click('button', '播放');
    const started = await pollUntil(
      () => media(d),
      (m) => playing(m).length === 1 && playing(m)[0].time > 0.3,
    );
    expect(playing(started)).toHaveLength(1);

    // Its lyrics follow the time, one line a second: a watcher notes each line the drawer
    // marks as the current one while the song plays on.
    await d.evaluate(() => {
      const w = window as unknown as { __lyricLines: string[] };
      w.__lyricLines = [];
      setInterval(() => {
        const line = document.querySelector('.lyrics-drawer-lines [data-state="current"]')?.textContent ?? '';
        if (line && w.__lyricLines[w.__lyricLines.length - 1] !== line) w.__lyricLines.push(line);
      }, 50);
    });
    await d.click('button', '歌词');
    // The drawer lists every line; the picture waits until it has slid in.
    await d.waitForText('四季 · 3');
    await pollUntil(
      () =>
        d.evaluate(() => {
          const drawer = document.querySelector('.ant-drawer-content-wrapper');
          const mask = document.querySelector('.ant-drawer-mask');
          return (
            !!drawer &&
            Math.abs(drawer.getBoundingClientRect().right - window.innerWidth) < 1 &&
            drawer.getAnimations().length === 0 &&
            (!mask || getComputedStyle(mask).opacity === '1')
          );
        }),
      Boolean,
      { timeoutMs: 10_000 },
    );
    await d.screenshot(run().screenshotPath('lyrics-drawer'));

    // The four-second song ends and the local one after it starts; one element plays.
    await titleShows(d, 'b-long');
    const next = await pollUntil(
      () => media(d),
      (m) => playing(m).length === 1 && playing(m)[0].time > 0.2,
    );
    expect(playing(next)).toHaveLength(1);
    const lines = await d.evaluate(() => (window as unknown as { __lyricLines: string[] }).__lyricLines);
    const numbers = lines
      .map((l) => /四季 · (\d)/.exec(l)?.[1])
      .filter(Boolean)
      .map(Number);
    expect(numbers.length, `lines seen: ${lines.join(' | ')}`).toBeGreaterThanOrEqual(2);
    expect(numbers).toStrictEqual([...numbers].sort());
    expect(numbers.at(-1)).toBe(3);
    await d.press('Escape');

    // The service heard of the play once, with the song's length.
    const requests = (await (await fetch(`${run().service().base}/__dev/requests`)).json()) as Array<{
      target: string;
    }>;
    const reports = requests.filter((r) => r.target.startsWith('/app/music/playHistory/recordPlay'));
    expect(reports).toHaveLength(1);
    expect(reports[0].target).toMatch(/songId=1002/);
    expect(reports[0].target).toMatch(/playDuration=4\b/);
    await resolved(d, 'logout_music_account');
  });
}
