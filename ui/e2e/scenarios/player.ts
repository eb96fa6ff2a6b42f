import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { DEMO_ACCOUNT } from '../devService';
import { pollUntil, type Driver } from '../driver';
import type { SavePlayQueueInput } from '../../platform';
import { useMusicFolder } from '../wav';
import { invokeResolved as resolved, scanFolder, storeQueueForTheNextStart, waitForBridge } from './bridge';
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

/** Where the engine can hear the program: waits until its sound carries signal. */
async function expectSound(run: ProgramRun, when: string) {
  const sound = run.sound;
  if (!sound) return;
  const level = await pollUntil(
    () => sound.level(),
    (l) => l > 0.01,
    { timeoutMs: 15_000, intervalMs: 200 },
  );
  expect(level, `the program's sound ${when}`).toBeGreaterThan(0.01);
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
 * Songs as the program plays them: a saved queue of local songs restored after a start, played
 * from its saved position, the next song started by itself when one ends, one element playing at
 * a time, and the queue restored again after a restart; then an online song of the service in a
 * restored queue, with its lyrics and its play reported.
 */
export function playerScenarios(run: () => ProgramRun): void {
  const music = useMusicFolder('quillora-e2e-music-', { 'a-short.wav': [2, 330], 'b-long.wav': [20, 440] });
  const broken = useMusicFolder('quillora-e2e-broken-', { 'a-gone.wav': [2, 330], 'c-good.wav': [20, 440] });

  /** Notes every message toast the page shows from now on, however briefly it stays. */
  const noteMessages = (d: Driver) =>
    d.evaluate(() => {
      const w = window as unknown as { __messages: string[] };
      w.__messages = [];
      new MutationObserver(() => {
        for (const notice of document.querySelectorAll('.ant-message-notice')) {
          const text = notice.textContent ?? '';
          if (text && w.__messages[w.__messages.length - 1] !== text) w.__messages.push(text);
        }
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
  const messagesShown = (d: Driver) => d.evaluate(() => (window as unknown as { __messages: string[] }).__messages);

  it('moves on past songs that cannot be played, naming them, stops when none can be, and marks a gone file missing', async () => {
    // The page logs each song it cannot play as it moves on past it.
    run().allowPageErrors?.(/^console error: audio playback failed /);
    let d = run().driver();
    await reachLayout(d);
    // A file that is no audio under an audio name, and one deleted after the scan.
    writeFileSync(join(broken(), 'b-noise.mp3'), 'this is not audio '.repeat(200));
    const [gone, noise, good] = await scanFolder(d, broken());
    rmSync(join(broken(), 'a-gone.wav'));
    const restart = async (queueTrackIds: string[], playMode: SavePlayQueueInput['snapshot']['playMode']) => {
      await storeQueueForTheNextStart(d, {
        queueTrackIds,
        snapshot: { currentTrackId: queueTrackIds[0], currentIndex: 0, playMode, volume: 0.5, currentTime: 0 },
      });
      d = await run().relaunch();
      await waitForBridge(d);
      await titleShows(d, 'a-gone');
      await noteMessages(d);
    };

    await restart([gone, noise, good], 'sequence');
    await d.click('button', '播放');
    await titleShows(d, 'c-good');
    const started = await pollUntil(
      () => media(d),
      (m) => playing(m).length === 1 && playing(m)[0].time > 0.3,
    );
    expect(playing(started)).toHaveLength(1);
    await expectSound(run(), 'on the song after two that cannot be played');
    const said = await pollUntil(
      () => messagesShown(d),
      (m) => m.includes('无法播放: b-noise'),
    );
    expect(said.filter((m) => m.startsWith('无法播放'))).toEqual(['无法播放: a-gone', '无法播放: b-noise']);
    await d.click('button', '暂停');

    // Around the queue in repeat all, no song plays: the player stops and says so.
    await restart([gone, noise], 'repeat_all');
    await d.click('button', '播放');
    const stopped = await pollUntil(
      () => messagesShown(d),
      (m) => m.includes('播放队列中没有可以播放的歌曲'),
    );
    expect(stopped).toContain('播放队列中没有可以播放的歌曲');
    await d.waitFor({ role: 'button', name: '播放' });
    expect(playing(await media(d))).toHaveLength(0);

    // The storage page shows the gone file as missing, the others of the folder as they are
    // (the list holds the songs of every folder scanned before too).
    await d.evaluate(() => (window.location.hash = '#/storage'));
    await d.clickOn({ testId: 'storage-card-local' });
    const rows = await pollUntil(
      () =>
        d.evaluate(() =>
          [...document.querySelectorAll('[data-testid="storage-table"] tbody tr')]
            .map((row) => ({
              title: row.querySelector('td')?.textContent ?? '',
              missing: !!row.querySelector('[data-testid="storage-missing"]'),
            }))
            .filter((row) => /^(a-gone|b-noise|c-good)/.test(row.title)),
        ),
      (found) => found.length === 3,
    );
    expect(rows.filter((row) => row.missing).map((row) => row.title)).toEqual(['a-gone文件缺失']);
    await d.screenshot(run().screenshotPath('storage-missing'));
    await d.evaluate(() => (window.location.hash = '#/'));
  }, 180_000);

  it('plays a restored queue, goes on by itself after a song ends, and restores it again after a restart', async () => {
    let d = run().driver();
    await reachLayout(d);
    const ids = await scanFolder(d, music());
    expect(ids).toHaveLength(2);
    await storeQueueForTheNextStart(d, {
      queueTrackIds: ids,
      snapshot: { currentTrackId: ids[0], currentIndex: 0, playMode: 'sequence', volume: 0.5, currentTime: 0.5 },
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
    await expectSound(run(), 'on the song that started by itself');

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

    // While the song plays with nothing touched, nothing in the page animates: every frame
    // drawn follows a time update. (A transition restarted by each update kept the page drawing
    // without a pause, which under software rendering took several cores.)
    await d.hover({ testId: 'player-title' });
    const animated = await d.evaluate(async () => {
      // The hover's own fade, and a tooltip leaving, end by themselves: wait for a moment with
      // nothing running (however slow the machine), then watch. Something that animates without
      // end never gives that moment, and is seen below.
      const running = () => document.getAnimations().some((a) => a.playState === 'running');
      for (const deadline = Date.now() + 20_000; running() && Date.now() < deadline;)
        await new Promise((done) => setTimeout(done, 50));
      const seen = new Set<string>();
      for (let i = 0; i < 30; i++) {
        for (const a of document.getAnimations()) {
          if (a.playState !== 'running') continue;
          const target = (a.effect as KeyframeEffect | null)?.target;
          const what =
            (a as CSSTransition).transitionProperty ?? (a as CSSAnimation).animationName ?? a.constructor.name;
          seen.add(`${what} on ${target instanceof Element ? target.getAttribute('class') || target.tagName : '?'}`);
        }
        await new Promise((done) => setTimeout(done, 50));
      }
      return [...seen];
    });
    expect(animated).toEqual([]);
    expect(playing(await media(d))).toHaveLength(1);
    await d.screenshot(run().screenshotPath('player-playing'));
    await d.click('button', '暂停');

    // The position is saved (every 5 s while a song is current); after a restart the song is
    // there, paused at that position, and plays on from it with sound.
    const saved = await pollUntil(
      () => resolved<{ snapshot: { currentTime: number } | null }>(d, 'load_play_queue'),
      (q) => (q.snapshot?.currentTime ?? 0) >= 12,
      { timeoutMs: 15_000, intervalMs: 500 },
    );
    expect(saved.snapshot?.currentTime).toBeGreaterThanOrEqual(12);
    d = await run().relaunch();
    await waitForBridge(d);
    await titleShows(d, 'b-long');
    expect(playing(await media(d))).toHaveLength(0);
    // Where the sound is heard, the song first sits paused a while: WebKitGTK's pipeline, paused
    // with its data loaded, stayed silent after play (its clock standing) for as long again.
    if (run().sound) await new Promise((done) => setTimeout(done, 12_000));
    await d.click('button', '播放');
    const resumed = await pollUntil(
      () => media(d),
      (m) => playing(m).length === 1 && playing(m)[0].time > 12.3,
    );
    expect(playing(resumed)).toHaveLength(1);
    // It sounds, from its saved position on.
    await expectSound(run(), 'on the restored song after a restart');
    const later = await pollUntil(
      () => media(d),
      (m) => (playing(m)[0]?.time ?? 0) > playing(resumed)[0].time,
    );
    expect(playing(later)[0]?.time ?? 0).toBeGreaterThan(playing(resumed)[0].time);
    await d.click('button', '暂停');
  }, 180_000);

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
      .filter((id) => id.includes(music()))
      // b-long: the two-second song may be over before a slow machine looks for it playing.
      .sort()[1];
    await storeQueueForTheNextStart(d, {
      queueTrackIds: [online.id, local],
      snapshot: { currentTrackId: online.id, currentIndex: 0, playMode: 'sequence', volume: 0.5, currentTime: 0 },
    });
    d = await run().relaunch();
    await waitForBridge(d);
    await titleShows(d, '夜空中的灯塔');
    expect(playing(await media(d))).toHaveLength(0);

    // Its lyrics follow the time, one line a second: a watcher notes each line the drawer
    // marks as the current one while the song plays on. The drawer opens before the song
    // starts, so that none of its four seconds is missed.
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
    // The window's key starts the song; the drawer keeps the bar's buttons covered.
    await d.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await d.press('Space');
    const started = await pollUntil(
      () => media(d),
      (m) => playing(m).length === 1 && playing(m)[0].time > 0.3,
    );
    expect(playing(started)).toHaveLength(1);
    await expectSound(run(), 'on the online song');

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
    // The stretch runs from the wish to play to the end: the song's four seconds and its loading.
    const seconds = Number(/playDuration=(\d+)/.exec(reports[0].target)?.[1]);
    expect(seconds).toBeGreaterThanOrEqual(4);
    expect(seconds).toBeLessThan(30);
    await resolved(d, 'logout_music_account');
  });
}
