import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { standsStill } from './motion';
import { browserHostAvailable, screenshotDir } from './browserHost';
import { DEMO_ACCOUNT, devServiceAvailable, startDevService, type DevService } from './devService';
import { acceptAgreement } from './scenarios/shell';
import { callOnPage, openSession, type Session } from './session';
import { writeWav } from './wav';

const available = browserHostAvailable() && devServiceAvailable();
const shots = screenshotDir;

const call = callOnPage;

const go = async (page: Page, route: string) => {
  await page.evaluate((r) => (location.hash = `#${r}`), route);
};
const visible = (page: Page, text: string) => page.getByText(text, { exact: true }).filter({ visible: true }).first();
// A button's name may start with its icon's name ("plus 添加音乐").
const button = (page: Page, name: string) =>
  page
    .getByRole('button', { name: new RegExp(`(^|\\s)${name}$`) })
    .filter({ visible: true })
    .first();
const dialog = (page: Page, title: string) => page.getByRole('dialog').filter({ hasText: title });

// A 1×1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

describe.skipIf(!available)('music pages against the browser host', () => {
  let dev: DevService;
  let session: Session;
  let files: string;

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    files = mkdtempSync(join(tmpdir(), 'quillora-pages-'));
    mkdirSync(join(files, 'music'));
    writeWav(join(files, 'music', 'local-tune.wav'), 2, 440);
    writeFileSync(join(files, 'cover.png'), PNG);
    writeFileSync(join(files, 'songs.txt'), '林晓《春日序曲》\n没有这首 - 无名氏\n');
    dev = await startDevService();
    session = await openSession(dev.base);
    await acceptAgreement(session.driver);
  });

  afterAll(async () => {
    await session?.close();
    await dev?.stop();
    if (files) rmSync(files, { recursive: true, force: true });
  });

  it('logged out, recently played lists a local play and clears it', async () => {
    const { page } = session;
    const library = await call<{ id: string }>(page, 'add_music_library', { path: join(files, 'music'), name: 'e2e' });
    await call(page, 'scan_music_library', { libraryId: library.id });
    await page.getByRole('textbox', { name: '搜索' }).fill('local-tune');
    await page.keyboard.press('Enter');
    const row = page.getByTestId('local-result').first();
    await row.waitFor();
    await row.dblclick();
    await page.getByTestId('player-title').filter({ hasText: 'local-tune' }).waitFor();
    await go(page, '/history');
    await page.getByText('当前为本地缓存记录，登录后将自动同步到云端').waitFor();
    await page.getByTestId('history-row').filter({ hasText: 'local-tune' }).waitFor();
    await page.screenshot({ path: join(shots, 'history-local.png') });
    await page.getByRole('button', { name: '清空' }).click();
    await visible(page, '已清空本地播放历史').waitFor();
    await visible(page, '暂无播放记录，播放歌曲后会自动记录到本地').waitFor();
    expect(await page.getByTestId('history-row').count()).toBe(0);
  });

  it('searches from the title bar and plays a result', async () => {
    const { page } = session;
    await call(page, 'login_music_account', { input: DEMO_ACCOUNT });
    await page.reload();
    await page.getByTestId('player-bar').waitFor();
    await page.getByRole('textbox', { name: '搜索' }).fill('夜空');
    await page.keyboard.press('Enter');
    const result = page.getByTestId('online-result').filter({ hasText: '夜空中的灯塔' });
    await result.waitFor();
    expect(page.url()).toContain('q=%E5%A4%9C%E7%A9%BA');
    await result.getByRole('button', { name: '播放' }).click();
    await page.getByTestId('player-title').filter({ hasText: '夜空中的灯塔' }).waitFor();
    await page.screenshot({ path: join(shots, 'search.png') });
  });

  it('shows the ranking lists and a list with its songs', async () => {
    const { page } = session;
    await go(page, '/music-hall');
    const card = page.getByTestId('rank-card').filter({ hasText: '热歌榜' });
    await card.getByText('春日序曲').waitFor();
    await card.click();
    const ranks = dialog(page, '热歌榜');
    await ranks.getByText('每周 · 共 4 首 · 本周最热').waitFor();
    expect(await ranks.getByTestId('rank-song').count()).toBe(4);
    await page.waitForTimeout(400); // the dialog fades in
    await page.screenshot({ path: join(shots, 'rank-dialog.png') });
    await ranks.getByTestId('rank-song').nth(2).dblclick();
    await page.getByTestId('player-title').filter({ hasText: '山间小路' }).waitFor();
    await page.keyboard.press('Escape');
    await ranks.waitFor({ state: 'hidden' });
  });

  it('filters the artists by initial', async () => {
    const { page } = session;
    await go(page, '/music-hall');
    await page.getByRole('tab', { name: '歌手' }).click();
    const names = page.getByTestId('artist');
    await names.filter({ hasText: '赵一鸣' }).waitFor();
    const all = await names.count();
    await page.getByRole('group', { name: '字母' }).getByRole('button', { name: 'Z', exact: true }).click();
    await expect
      .poll(() => names.allInnerTexts())
      .toEqual([expect.stringContaining('周遥'), expect.stringContaining('赵一鸣')]);
    await page.getByRole('group', { name: '字母' }).getByRole('button', { name: 'A', exact: true }).click();
    await expect.poll(() => names.count()).toBe(2); // 安然 and aoi
    await page.getByRole('group', { name: '地区' }).getByRole('button', { name: '日本', exact: true }).click();
    await expect.poll(() => names.allInnerTexts()).toEqual([expect.stringContaining('aoi')]);
    await page.getByRole('group', { name: '字母' }).getByRole('button', { name: '全部', exact: true }).click();
    await page.getByRole('group', { name: '地区' }).getByRole('button', { name: '全部', exact: true }).click();
    await expect.poll(() => names.count()).toBe(all);
    await page.screenshot({ path: join(shots, 'artists.png') });
  });

  it('pages through the public playlists', async () => {
    const { page } = session;
    await go(page, '/');
    await page.getByRole('button', { name: '更多' }).click();
    const cards = page.getByTestId('public-playlists').getByTestId('playlist-card');
    // The first category is selected once the categories arrive.
    await page.locator('.chip.on', { hasText: '流行' }).waitFor();
    await expect.poll(() => cards.count()).toBe(12);
    await button(page, '加载更多').click();
    await expect.poll(() => cards.count()).toBe(24);
    await button(page, '加载更多').click();
    await expect.poll(() => cards.count()).toBe(25); // the pop category holds 25
    expect(await button(page, '加载更多').count()).toBe(0);
    await cards.filter({ hasText: '春日清晨' }).click();
    await page.getByTestId('playlist-name').filter({ hasText: '春日清晨' }).waitFor();
    await expect.poll(() => page.getByTestId('playlist-song').count()).toBe(3);
  });

  it('a song favourited from the player shows on the favourites page and leaves it when unfavourited', async () => {
    const { page } = session;
    await go(page, '/search?q=Quiet');
    await page.getByTestId('online-result').first().getByRole('button', { name: '播放' }).click();
    await page.getByTestId('player-title').filter({ hasText: 'Quiet Harbor' }).waitFor();
    await button(page, '添加到我喜欢').click();
    await visible(page, '已添加到我喜欢').waitFor();
    await go(page, '/favorites');
    const row = page.getByTestId('favorite-row').filter({ hasText: 'Quiet Harbor' });
    await row.waitFor();
    await page.screenshot({ path: join(shots, 'favorites.png') });
    await button(page, '添加到我喜欢').click();
    await visible(page, '已取消喜欢').waitFor();
    await go(page, '/');
    await page.getByTestId('home-page').waitFor();
    await go(page, '/favorites');
    await visible(page, '我喜欢').waitFor();
    await expect.poll(() => row.count()).toBe(0);
    // Favoured again, it is what the playlist test adds.
    await button(page, '添加到我喜欢').click();
    await visible(page, '已添加到我喜欢').waitFor();
    await go(page, '/');
    await page.getByTestId('home-page').waitFor();
    await go(page, '/favorites');
    await row.waitFor();
  });

  it('fills a playlist from favourites, renames it, uploads a cover and imports a list', async () => {
    const { page } = session;
    await button(page, '新建歌单').click();
    const entry = page.getByTestId('sidebar-playlist').filter({ hasText: '新建歌单' }).first();
    await entry.click();
    await visible(page, '歌单暂无歌曲').waitFor();

    await button(page, '添加音乐').click();
    const add = dialog(page, '添加音乐到歌单');
    // The rows keep their columns: the player's dialog has a row style of its own.
    const hotRow = add.getByTestId('pick-row').first();
    await hotRow.waitFor();
    expect(await hotRow.evaluate((row) => getComputedStyle(row).display)).toBe('grid');
    expect(await hotRow.locator('span').last().innerText()).toMatch(/^\d+:\d\d$/);
    await add.getByRole('tab', { name: '我喜欢' }).click();
    await add.getByTestId('pick-row').filter({ hasText: 'Quiet Harbor' }).click();
    await add.getByRole('button', { name: '添加 1 首到歌单' }).click();
    await visible(page, '已添加 1 首歌曲到歌单').waitFor();
    await page.getByTestId('playlist-song').filter({ hasText: 'Quiet Harbor' }).waitFor();

    // Rename and a cover through the file chooser; the page stays the same document.
    await page.evaluate(() => ((window as unknown as { marker: number }).marker = 42));
    await session.testRoute('/__test/dialog/answers', {
      method: 'POST',
      body: JSON.stringify(join(files, 'cover.png')),
    });
    await button(page, '编辑歌单信息').click();
    const edit = dialog(page, '编辑歌单信息');
    await edit.getByRole('textbox', { name: '歌单名称' }).fill('通勤路上');
    await edit.getByTestId('cover-tile').click();
    await visible(page, '封面上传成功').waitFor();
    await edit.getByRole('button', { name: '保存' }).click();
    await visible(page, '已保存').waitFor();
    await page.getByTestId('playlist-name').filter({ hasText: '通勤路上' }).waitFor();
    await page.getByTestId('sidebar-playlist').filter({ hasText: '通勤路上' }).waitFor();
    expect(await page.evaluate(() => (window as unknown as { marker?: number }).marker)).toBe(42);
    const uploads = (await (await fetch(`${dev.base}/__dev/uploads`)).json()) as unknown[];
    expect(uploads).toHaveLength(1);

    // Import from a text file: one line is found, one is not.
    await session.testRoute('/__test/dialog/answers', {
      method: 'POST',
      body: JSON.stringify(join(files, 'songs.txt')),
    });
    // At the smallest window the dialog's footer stays on screen; its body scrolls.
    await page.setViewportSize({ width: 900, height: 600 });
    await button(page, '导入歌曲').click();
    const imp = dialog(page, '导入歌曲到歌单');
    await imp.getByRole('tab', { name: '文件导入' }).click();
    await imp.getByTestId('file-tile').click();
    await imp.getByText('songs.txt').waitFor();
    await imp.getByText('解析结果（2 首）').waitFor();
    const start = imp.getByRole('button', { name: '开始导入 2 首' });
    await standsStill(start);
    expect((await start.boundingBox())!.y + (await start.boundingBox())!.height).toBeLessThanOrEqual(600);
    await page.screenshot({ path: join(shots, 'import-dialog-900.png') });
    await page.setViewportSize({ width: 1330, height: 830 });
    await page.screenshot({ path: join(shots, 'import-dialog.png') });
    await imp.getByRole('button', { name: '开始导入 2 首' }).click();
    await visible(page, '导入完成，成功添加 1 首，1 首未匹配').waitFor();
    await page.getByTestId('playlist-song').filter({ hasText: '春日序曲' }).waitFor();
    await page.getByText('2 首 · 双击歌曲播放').waitFor();
    await page.screenshot({ path: join(shots, 'playlist.png') });
    expect(session.problems).toEqual([]);
  });

  it('cuts very long names from the service inside their cards and wraps long lyric lines', async () => {
    const { page } = session;
    const rankName = '一个非常非常长的榜单名字'.repeat(30);
    const label = 'c'.repeat(6000);
    const envelope = (data: unknown) => ({ code: 200, msg: '操作成功', data });
    await fetch(`${dev.base}/__dev/script`, {
      method: 'POST',
      body: JSON.stringify([
        { path: '/app/music/rank/listRanks', body: envelope([{ id: '1', rankName, rankType: 'hot' }]) },
        {
          path: '/app/music/playlist/listCategories',
          body: envelope([{ dictLabel: label, dictValue: 'pop', isDefault: 'Y' }]),
        },
      ]),
    });
    await go(page, '/music-hall');
    const card = page.getByTestId('rank-card').first();
    await card.waitFor();
    const heading = card.locator('h3');
    expect(await heading.getAttribute('title')).toBe(rankName);
    // One line high, the rest of the name cut off.
    expect((await heading.boundingBox())!.height).toBeLessThan(30);
    await page.getByRole('tab', { name: '歌曲分类' }).click();
    const chip = page.locator('.chip').filter({ hasText: 'ccc' }).first();
    await chip.waitFor();
    expect(await chip.getAttribute('title')).toBe(label);
    const [chipBox, cardBox] = [await chip.boundingBox(), await page.locator('.filter-card').first().boundingBox()];
    expect(chipBox!.x + chipBox!.width).toBeLessThanOrEqual(cardBox!.x + cardBox!.width);

    // A lyric line without a break wraps inside the full-screen player's lyrics instead of running out.
    const overflow = await page.evaluate((text) => {
      const box = document.createElement('div');
      box.className = 'fullscreen-lyrics';
      box.style.width = '520px';
      const line = document.createElement('div');
      line.className = 'lyrics-line';
      line.dataset.state = 'current';
      line.textContent = text;
      box.append(line);
      document.body.append(box);
      const result = line.scrollWidth - box.clientWidth;
      box.remove();
      return result;
    }, 'w'.repeat(400));
    expect(overflow).toBeLessThanOrEqual(0);
  });

  it('draws the logo from a picture at least twice the size it is shown at', async () => {
    const { page } = session;
    await go(page, '/about');
    const logo = page.getByRole('img', { name: 'Quillora' });
    await logo.waitFor();
    const [natural, shown] = await logo.evaluate((img: HTMLImageElement) => [img.naturalWidth, img.width]);
    expect(shown).toBe(56);
    expect(natural).toBeGreaterThanOrEqual(2 * shown);
  });

  it('draws every page in both themes and at the smallest window', async () => {
    const { page } = session;
    const pages: Array<[string, string, string]> = [
      ['home', '/', '每日推荐'],
      ['music-hall', '/music-hall', '热歌榜'],
      ['public-playlists', '/public-playlists', '公开歌单'],
      ['search', '/search?q=林晓', '在线音乐 (2)'],
      ['history', '/history', '最近播放'],
      ['favorites', '/favorites', 'Quiet Harbor'],
      ['playlist', '/playlist/599', '1000 首 · 双击歌曲播放'],
    ];
    for (const size of [
      { width: 1330, height: 830 },
      { width: 900, height: 600 },
    ]) {
      await page.setViewportSize(size);
      for (const scheme of ['light', 'dark'] as const) {
        await page.emulateMedia({ colorScheme: scheme });
        for (const [name, route, text] of pages) {
          await go(page, route);
          await page.getByText(text).filter({ visible: true }).first().waitFor();
          await page.waitForTimeout(300);
          await page.screenshot({ path: join(shots, `page-${name}-${scheme}-${size.width}.png`) });
        }
      }
    }
    await page.setViewportSize({ width: 1330, height: 830 });
    expect(session.problems).toEqual([]);
  });
});
