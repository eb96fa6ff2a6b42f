import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { standsStill } from './motion';
import { browserHostAvailable, screenshotDir } from './browserHost';
import { devServiceAvailable, startDevService, type DevService } from './devService';
import { acceptAgreement } from './scenarios/shell';
import { callOnPage, openSession, type Session } from './session';
import { writeWav } from './wav';

const available = browserHostAvailable() && devServiceAvailable();
const shots = screenshotDir;

const call = callOnPage;

/** What the page's audio elements are doing. */
const media = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('audio')].map((a) => ({ src: a.src, paused: a.paused, time: a.currentTime })),
  );

const title = (page: Page) => page.getByTestId('player-title').textContent();
const button = (page: Page, name: string) =>
  page.getByRole('button', { name, exact: true }).filter({ visible: true }).first();

describe.skipIf(!available)('player against the browser host', () => {
  let dev: DevService;
  let session: Session;
  let music: string;
  let ids: string[];

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    music = mkdtempSync(join(tmpdir(), 'quillora-music-'));
    writeWav(join(music, 'a-first.wav'), 3, 330);
    writeWav(join(music, 'b-second.wav'), 6, 440);
    writeWav(join(music, 'c-third.wav'), 2, 550);
    dev = await startDevService();
    session = await openSession(dev.base);
    await acceptAgreement(session.driver);
    const { page } = session;
    const library = await call<{ id: string }>(page, 'add_music_library', { path: music, name: 'e2e' });
    await call(page, 'scan_music_library', { libraryId: library.id });
    const tracks = await call<Array<{ id: string; title: string }>>(page, 'list_local_tracks');
    ids = tracks.map((t) => t.id).sort();
    await call(page, 'save_play_queue', {
      input: {
        queueTrackIds: ids,
        snapshot: { currentTrackId: ids[1], currentIndex: 1, playMode: 'sequence', volume: 0.5, currentTime: 1.5 },
      },
    });
    await page.reload();
    await page.getByTestId('player-bar').waitFor();
  });

  afterAll(async () => {
    await session?.close();
    await dev?.stop();
    if (music) rmSync(music, { recursive: true, force: true });
  });

  it('restores the saved queue paused at its position, with no history record', async () => {
    const { page } = session;
    await page.getByTestId('player-title').filter({ hasText: 'b-second' }).waitFor();
    const [audio] = await media(page);
    expect(audio.paused).toBe(true);
    const history = await call<number>(page, 'plugin:store|load', { path: 'play-history.json' });
    const [records] = await call<[unknown[] | null, boolean]>(page, 'plugin:store|get', {
      rid: history,
      key: 'records',
    });
    expect(records ?? []).toEqual([]);
    await expect.poll(async () => (await media(page))[0].time, { timeout: 20_000 }).toBeCloseTo(1.5, 1);
  });

  it('resumes from the saved position on play, and one element plays after a track change', async () => {
    const { page } = session;
    await button(page, '播放').click();
    await expect.poll(async () => (await media(page))[0]?.time ?? 0, { timeout: 20_000 }).toBeGreaterThan(1.6);
    await button(page, '下一首').click();
    await page.getByTestId('player-title').filter({ hasText: 'c-third' }).waitFor();
    await expect.poll(async () => (await media(page)).filter((m) => !m.paused).length, { timeout: 20_000 }).toBe(1);
    expect(await media(page)).toHaveLength(1);
    // The last song of the queue plays to its end and playback stops there (sequence).
    await button(page, '播放').waitFor({ timeout: 30_000 });
    expect(await title(page)).toContain('c-third');
  });

  it('moves through the modes and wraps in repeat all', async () => {
    const { page } = session;
    await button(page, '顺序播放').click();
    await button(page, '列表循环').waitFor();
    await button(page, '下一首').click();
    await page.getByTestId('player-title').filter({ hasText: 'a-first' }).waitFor();
    await button(page, '上一首').click();
    await page.getByTestId('player-title').filter({ hasText: 'c-third' }).waitFor();
    await button(page, '列表循环').click();
    await button(page, '单曲循环').click();
    await button(page, '随机播放').click();
    await button(page, '顺序播放').waitFor();
  });

  it('draws the mode button in the accent colour in every mode but sequence, in both themes and in full screen', async () => {
    const { page } = session;
    /** The colour of the mode button's icon, and the accent's colour, where the button is. */
    const colours = (within: string) =>
      page.evaluate((selector) => {
        const icon = document.querySelector(`${selector} .mode-button svg`)!;
        const probe = document.createElement('span');
        probe.style.color = 'var(--accent)';
        icon.parentElement!.append(probe);
        const accent = getComputedStyle(probe).color;
        probe.remove();
        return { icon: getComputedStyle(icon).color, accent };
      }, within);
    const seen: Array<[string, string, string, boolean]> = [];
    for (const scheme of ['light', 'dark'] as const) {
      await page.emulateMedia({ colorScheme: scheme });
      await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(scheme);
      for (const [mode, next] of [
        ['顺序播放', '列表循环'],
        ['列表循环', '单曲循环'],
        ['单曲循环', '随机播放'],
        ['随机播放', '顺序播放'],
      ]) {
        await button(page, mode).waitFor();
        for (const where of ['bar', 'full screen']) {
          const selector = where === 'bar' ? '[data-testid="player-bar"]' : '.fullscreen-player';
          if (where === 'full screen') {
            await button(page, '展开歌曲详情页').click();
            await button(page, '退出全屏 (Esc)').waitFor();
          }
          // Colours fade to the theme's: the icon's settles once its transition has run.
          await expect
            .poll(() =>
              page.evaluate(
                (s) => document.querySelector(`${s} .mode-button`)!.getAnimations({ subtree: true }).length,
                selector,
              ),
            )
            .toBe(0);
          const { icon, accent } = await colours(selector);
          seen.push([scheme, mode, where, icon === accent]);
          if (mode === '列表循环')
            await page.screenshot({ path: join(shots, `mode-repeat-all-${scheme}-${where.replace(' ', '-')}.png`) });
          if (where === 'full screen') {
            await page.keyboard.press('Escape');
            await button(page, '退出全屏 (Esc)').waitFor({ state: 'detached' });
          }
        }
        await button(page, mode).click();
        await button(page, next).waitFor();
      }
    }
    const expected = seen.map(([scheme, mode, where]) => [scheme, mode, where, mode !== '顺序播放']);
    expect(seen).toEqual(expected);
    await page.emulateMedia({ colorScheme: 'light' });
    expect(session.problems).toEqual([]);
  });

  it('reorders and removes in the queue drawer', async () => {
    const { page } = session;
    await button(page, '播放队列').click();
    await page.getByText('播放队列 (3)').waitFor();
    const rows = page.getByTestId('queue-row');
    await expect.poll(() => rows.count()).toBe(3);
    await standsStill(rows.nth(2));
    await page.screenshot({ path: join(shots, 'queue-drawer.png') });
    await rows.nth(0).dragTo(rows.nth(2));
    await expect.poll(async () => (await rows.nth(2).textContent()) ?? '').toContain('a-first');
    await rows.nth(0).getByRole('button', { name: '删除' }).click();
    await page.getByText('播放队列 (2)').waitFor();
    // One Escape closes it, whichever of its rows' tooltips the pointer brought up. Until it has
    // left the page its mask covers the page for the next test.
    await page.keyboard.press('Escape');
    await page.getByText('播放队列 (2)').waitFor({ state: 'detached' });
  });

  it('shows the bar, the full-screen player and the lyrics in both themes', async () => {
    const { page } = session;
    for (const scheme of ['light', 'dark'] as const) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.mouse.move(600, 300);
      await page.waitForTimeout(500); // colours fade to the new theme
      await page.screenshot({ path: join(shots, `player-bar-${scheme}.png`) });
      await button(page, '展开歌曲详情页').click();
      await button(page, '退出全屏 (Esc)').waitFor();
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(shots, `fullscreen-${scheme}.png`) });
      await page.keyboard.press('Escape');
      await button(page, '退出全屏 (Esc)').waitFor({ state: 'detached' });
    }
    expect(session.problems).toEqual([]);
  });
});
