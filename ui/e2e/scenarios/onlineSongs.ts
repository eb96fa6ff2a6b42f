import { expect, it } from 'vitest';
import { DEMO_ACCOUNT } from '../devService';
import { pollUntil, type Driver } from '../driver';
import { invokeResolved as resolved, queueStored, storedCurrentTitle, waitForBridge } from './bridge';
import type { ProgramRun } from './run';
import { reachLayout } from './shell';

interface Playing {
  src: string;
  paused: boolean;
  time: number;
  duration: number;
}

/** The page's one audio element (the player keeps exactly one). */
const element = (d: Driver) =>
  d.evaluate((): Playing | null => {
    const a = document.querySelector('audio');
    return a ? { src: a.src, paused: a.paused, time: a.currentTime, duration: a.duration } : null;
  });

async function until<T>(read: () => Promise<T>, accept: (v: T) => boolean, what: string, timeoutMs = 15_000) {
  const value = await pollUntil(read, accept, { timeoutMs });
  expect(accept(value), `${what}: ${JSON.stringify(value)}`).toBe(true);
  return value;
}

const title = (d: Driver) => d.text({ testId: 'player-title' }).catch(() => '');
/** The player bar's position line: its value and length in whole seconds, as it offers them. */
const progress = async (d: Driver) => {
  const target = { role: 'slider', name: '播放进度', within: { testId: 'player-bar' } } as const;
  return {
    now: Number(await d.attribute(target, 'aria-valuenow')),
    max: Number(await d.attribute(target, 'aria-valuemax')),
    disabled: (await d.attribute(target, 'aria-disabled')) === 'true',
  };
};
/** Whether the bar's heart is filled. */
const heartFilled = (d: Driver) =>
  d.evaluate(
    () => !!document.querySelector('[data-testid="player-bar"] [aria-label="添加到我喜欢"] .anticon-heart.accent'),
  );

/** Makes the service's hot list, the home page's recommended songs, hold these songs. */
async function scriptHotList(run: ProgramRun, songs: unknown[]) {
  const reply = { code: 200, msg: '操作成功', data: { records: songs, total: songs.length } };
  await fetch(`${run.service().base}/__dev/script`, {
    method: 'POST',
    body: JSON.stringify({ path: '/app/music/song/listHotSongs', body: reply, times: 20 }),
  });
}

/**
 * Shows the home page and waits for a song of it. With `reload`, the page is left and opened
 * again, so that it loads its lists afresh (after the service's answers were scripted).
 */
async function openHome(d: Driver, song: string, reload = false) {
  if (reload) {
    await d.evaluate(() => {
      window.location.hash = '#/search';
    });
    await until(
      () => d.evaluate(() => document.querySelector('[data-testid="home-page"]') === null),
      Boolean,
      'the home page left',
      20_000,
    );
  }
  await d.evaluate(() => {
    window.location.hash = '#/';
  });
  await d.waitFor({ text: song }, 20_000);
}

/**
 * Closes the open drawer with its close mark (Escape reaches a drawer only while it holds the
 * focus, which WebKitGTK does not give it on opening) and waits until it is gone.
 */
async function closeDrawer(d: Driver) {
  await d.evaluate(() => {
    document.querySelector<HTMLElement>('.ant-drawer-open .ant-drawer-close')?.click();
  });
  await until(
    () => d.evaluate(() => document.querySelector('.ant-drawer-open') === null),
    Boolean,
    'the drawer closed',
  );
}

/** Moves the paused element to `seconds` and waits until it stands there. */
async function standAt(d: Driver, seconds: number) {
  await d.evaluate((at) => {
    const a = document.querySelector('audio');
    if (a) a.currentTime = at;
  }, seconds);
  return until(
    () => element(d),
    (a) => !!a && a.paused && Math.abs(a.time - seconds) < 0.05,
    `paused at ${seconds}`,
  );
}

/** A song of the catalog by name and artist (so preparing it finds the service's song and its
 * lyrics), played from the 12-second plain MP3, long enough to be acted on while it plays. */
const longSong = (id: number, name: string, artistName: string) => ({
  id,
  name,
  artistName,
  album: null,
  duration: null,
  coverUrl: null,
  audioUrl: '/resource/plain/audio.mp3',
});

/**
 * Online songs as the home page hands them to the player: with an address the back end never
 * stored. Their lyrics arrive once prepared, caching keeps the position, the queue comes back
 * after a restart, the heart follows the account, a plain MP3's length shows late and a one-song
 * queue repeats; the full-screen player's tooltips show over it.
 */
/** Each scenario relaunches or waits on real playback; a busy machine may take minutes. */
const SCENARIO_MS = 180_000;

export function onlineSongScenarios(run: () => ProgramRun): void {
  it(
    'a home song shows its lyrics, caches without starting again, and its queue comes back after a restart',
    async () => {
      let d = run().driver();
      await reachLayout(d);
      await run().service().reset();
      await scriptHotList(run(), [longSong(1001, '春日序曲', '林晓'), longSong(1006, 'Paper Planes', 'The Lanterns')]);
      await openHome(d, '春日序曲', true);
      await d.clickText('春日序曲');
      await until(
        () => element(d),
        (a) => !!a && !a.paused && a.time > 0.3,
        'the song plays',
      );
      await d.click('button', '暂停');
      await standAt(d, 1.5);

      // The service's song carries lyrics: they reach the player once it is prepared.
      await until(() => d.isEnabled('歌词'), Boolean, 'the lyrics button is enabled');
      await d.click('button', '歌词');
      await d.waitForText('四季 · 1');
      await closeDrawer(d);

      // Caching prepares the song first; the cached file takes over where the song stood.
      await d.click('button', '缓存到本地');
      await d.waitFor({ role: 'button', name: '已缓存' });
      // Once the file has told its length the element stands where the song stood, not at 0.
      await until(
        () => element(d),
        (a) =>
          !!a &&
          !a.src.includes('/resource/') &&
          Number.isFinite(a.duration) &&
          a.duration > 0 &&
          Math.abs(a.time - 1.5) < 0.1,
        'the cached file is the source, at the position',
      );
      expect(
        await d.attribute({ role: 'slider', name: '播放进度', within: { testId: 'player-bar' } }, 'aria-valuenow'),
      ).toBe('2'); // 1.5 s, rounded
      expect(await title(d)).toContain('春日序曲');
      // (The cached file is the service's three-second song: it may end, and the next one
      // start, while the test looks.)
      await d.click('button', '播放');
      await until(
        () => element(d),
        (a) => !!a && a.time > 1.5,
        'plays on from there',
      );

      // The list of the home page was the queue; every entry comes back.
      await queueStored(
        d,
        (q) =>
          q.queue.map((t) => t.title).join('|') === '春日序曲|Paper Planes' &&
          ['春日序曲', 'Paper Planes'].includes(storedCurrentTitle(q) ?? ''),
        'holds both songs of the home page, one of them current',
      );
      d = await run().relaunch();
      await waitForBridge(d);
      await until(
        () => title(d),
        (t) => t.includes('春日序曲') || t.includes('Paper Planes'),
        'the restored song',
      );
      await d.click('button', '播放队列');
      await d.waitForText('播放队列 (2)');
      const rows = await until(
        () => d.evaluate(() => [...document.querySelectorAll('[data-testid="queue-row"]')].map((r) => r.textContent)),
        (texts) => texts.length === 2,
        'the queue rows',
      );
      expect(rows[0]).toContain('春日序曲');
      expect(rows[1]).toContain('Paper Planes');
      await closeDrawer(d);
    },
    SCENARIO_MS,
  );

  it(
    'a plain MP3 shows its length, seeks on a click, and a one-song queue repeats in repeat all',
    async () => {
      const d = run().driver();
      await reachLayout(d);
      await run().service().reset();
      await scriptHotList(run(), [
        {
          id: 2001,
          name: 'Plain MP3',
          artistName: 'Encoder',
          album: null,
          duration: null,
          coverUrl: null,
          audioUrl: '/resource/plain/audio.mp3',
        },
      ]);
      await openHome(d, 'Plain MP3', true);
      await d.clickText('Plain MP3');
      await until(
        () => title(d),
        (t) => t.includes('Plain MP3'),
        'the song is current',
      );
      const line = await until(
        () => progress(d),
        (p) => p.max === 12 && !p.disabled,
        'the length shows',
      );
      expect(line.max).toBe(12);

      // A click in the middle of the line seeks there.
      await d.clickOn({ role: 'slider', name: '播放进度', within: { testId: 'player-bar' } });
      await until(
        () => element(d),
        (a) => !!a && a.time >= 5 && a.time < 9,
        'the element moved to the middle',
      );

      // The song has no lyrics: the button says so by being disabled.
      expect(await d.isEnabled('歌词')).toBe(false);

      // One song in repeat all: at its end it plays again.
      await d.click('button', '顺序播放');
      await d.waitFor({ role: 'button', name: '列表循环' });
      await d.evaluate(() => {
        const a = document.querySelector('audio');
        if (a) a.currentTime = 10.5;
      });
      await until(
        () => element(d),
        (a) => !!a && a.time > 10,
        'near the end',
      );
      await until(
        () => element(d),
        (a) => !!a && !a.paused && a.time > 0.2 && a.time < 5,
        'plays again from the start',
      );
      await d.click('button', '暂停');
    },
    SCENARIO_MS,
  );

  it(
    "the heart shows the account's favourite and a click removes it",
    async () => {
      let d = run().driver();
      await reachLayout(d);
      await run().service().reset();
      await resolved(d, 'login_music_account', { input: DEMO_ACCOUNT });
      await resolved(d, 'toggle_music_favorite', { songId: '1003' });
      await scriptHotList(run(), [longSong(1003, '山间小路', '陈默')]);
      // The page learns of the login as at a start, and its home page loads the list.
      d = await run().relaunch();
      await waitForBridge(d);
      await openHome(d, '山间小路');
      await d.clickText('山间小路');
      await until(
        () => element(d),
        (a) => !!a && !a.paused,
        'the song plays',
      );
      await d.click('button', '暂停');
      await until(() => d.isEnabled('歌词'), Boolean, 'prepared');
      await until(() => heartFilled(d), Boolean, 'the heart is filled');
      await d.click('button', '添加到我喜欢');
      await d.waitForText('已取消喜欢');
      expect(await heartFilled(d)).toBe(false);
      const favourites = await resolved<Array<{ songId: string }>>(d, 'list_music_favorites');
      expect(favourites.map((f) => f.songId)).not.toContain('1003');
      await resolved(d, 'logout_music_account');
    },
    SCENARIO_MS,
  );

  it(
    "the full-screen player's tooltips show above it",
    async () => {
      const d = run().driver();
      await reachLayout(d);
      await run().service().reset();
      await openHome(d, 'Morning Drive', true);
      await d.clickText('Morning Drive');
      await until(
        () => title(d),
        (t) => t !== '' && t !== '未选择歌曲',
        'a current song',
      );
      await d.click('button', '展开歌曲详情页');
      await d.waitFor({ role: 'button', name: '退出全屏 (Esc)' });
      await d.hover({ role: 'button', name: '退出全屏 (Esc)' });
      const onTop = await pollUntil(
        () =>
          d.evaluate(() => {
            const tip = [...document.querySelectorAll('.ant-tooltip')].find((t) =>
              t.textContent?.includes('退出全屏 (Esc)'),
            );
            if (!tip) return 'no tooltip';
            const r = tip.getBoundingClientRect();
            if (r.width === 0) return 'not shown';
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return hit && tip.contains(hit) ? 'on top' : `covered by ${hit?.className ?? 'nothing'}`;
          }),
        (v) => v === 'on top',
        { timeoutMs: 5000 },
      );
      expect(onTop).toBe('on top');
      await d.screenshot(run().screenshotPath('fullscreen-tooltip'));
      await d.press('Escape');
      const closed = () => d.evaluate(() => document.querySelector('.fullscreen-player') === null);
      await until(closed, Boolean, 'the full-screen player closed');
      // One click on the close mark closes it, however soon after opening and whether or not
      // its tooltip has come up yet.
      for (let round = 0; round < 4; round++) {
        await d.click('button', '展开歌曲详情页');
        await d.waitFor({ role: 'button', name: '退出全屏 (Esc)' });
        if (round % 2 === 1) {
          await d.hover({ role: 'button', name: '退出全屏 (Esc)' });
          await until(
            () => d.evaluate(() => document.querySelector('.ant-tooltip:not(.ant-tooltip-hidden)') !== null),
            Boolean,
            "the close mark's tooltip",
          );
        }
        await d.click('button', '退出全屏 (Esc)');
        expect(await pollUntil(closed, Boolean)).toBe(true);
      }
    },
    SCENARIO_MS,
  );
}
