import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { browserHostAvailable, uiDir } from './browserHost';
import { DEMO_ACCOUNT, devServiceAvailable } from './devService';
import { bridgeReady, callOnPage, type SessionOptions } from './session';
import { useSessions } from './sessions';
import { acceptAgreement } from './scenarios/shell';

const available = browserHostAvailable() && devServiceAvailable();
if (!available) console.warn('layout.e2e.ts skipped: the browser host or the development service is not built');
const outDir = resolve(process.env.QUILLORA_BUILD_DIR ?? resolve(uiDir, '../build'), 'screenshots');

/** How far the content area is scrolled, and whether the page's heading shows in it. */
const contentTop = (page: Page) =>
  page.evaluate(() => {
    const area = document.querySelector('.app-content')!;
    const heading = area.querySelector('h1, h2, h3, h4')?.getBoundingClientRect();
    const box = area.getBoundingClientRect();
    return { scrollTop: area.scrollTop, headingShown: !!heading && heading.top >= box.top && heading.bottom > box.top };
  });

/**
 * What the keyboard cannot do on the page as it is: ids used twice, and controls out of the Tab
 * order. A control is what the pointer is shown as a hand over (the outermost such element),
 * since the page's handlers are not in the document; it counts as reachable when it or an
 * element inside it takes the focus with Tab.
 */
const keyboardFaults = (page: Page) =>
  page.evaluate(() => {
    const ids = new Map<string, number>();
    for (const e of document.querySelectorAll('[id]')) ids.set(e.id, (ids.get(e.id) ?? 0) + 1);
    const twice = [...ids].filter(([, n]) => n > 1).map(([id]) => `id ${id}`);
    const tabbable = (e: Element) => {
      const el = e as HTMLElement & { disabled?: boolean };
      return el.tabIndex >= 0 && !el.disabled && !el.closest('[inert], [aria-hidden="true"]');
    };
    const unreachable: string[] = [];
    for (const e of document.querySelectorAll('body *')) {
      if (getComputedStyle(e).cursor !== 'pointer') continue;
      const parent = e.parentElement;
      if (parent && getComputedStyle(parent).cursor === 'pointer') continue;
      const box = e.getBoundingClientRect();
      const style = getComputedStyle(e);
      if (box.width === 0 || box.height === 0 || style.visibility === 'hidden') continue;
      // A label that points at its field: the field takes the focus.
      const field = e instanceof HTMLLabelElement ? e.control : null;
      if (tabbable(e) || (field && tabbable(field)) || [...e.querySelectorAll('*')].some(tabbable)) continue;
      // A tab of a tab list: Tab reaches the list's selected tab, the arrow keys the others.
      const tab = e.querySelector('[role="tab"]') ?? (e.getAttribute('role') === 'tab' ? e : null);
      const list = tab?.closest('[role="tablist"]');
      if (list && [...list.querySelectorAll('[role="tab"]')].some(tabbable)) continue;
      const name = (e.getAttribute('aria-label') ?? e.textContent ?? '').trim().slice(0, 30);
      unreachable.push(`${e.tagName.toLowerCase()}.${[...e.classList].join('.')} "${name}"`);
    }
    return [...twice, ...unreachable];
  });

describe.skipIf(!available)('the page frame in the window, by pointer and by keyboard', () => {
  const sessions = useSessions();

  beforeAll(() => {
    mkdirSync(outDir, { recursive: true });
  });

  async function start(options: SessionOptions = {}, signedIn = false) {
    const session = await sessions.open(options);
    await acceptAgreement(session.driver);
    if (signedIn) {
      await callOnPage(session.page, 'login_music_account', { input: DEMO_ACCOUNT });
      await callOnPage(session.page, 'add_playlist', { name: '通勤路上' });
      await session.page.reload();
      await session.page.getByTestId('sidebar-account').getByText('已登录').waitFor();
    }
    return session;
  }

  it('opens every page at its top, whatever the page before was scrolled to', async () => {
    // In the smallest window every one of these pages is taller than the content area.
    const { page, driver } = await start({ viewport: { width: 900, height: 600 } });
    // Each page seen once, as a user has before: its code is loaded, and it shows at once.
    for (const [route, ready] of [
      ['#/settings', 'settings-page'],
      ['#/music', 'workbench-folders'],
      ['#/storage', 'storage-page'],
      ['#/about', 'about-page'],
    ])
      await page
        .evaluate((r) => (window.location.hash = r), route)
        .then(() => page.getByTestId(ready).first().waitFor());
    for (const [heading, open] of [
      ['设置', () => driver.click('button', '设置')],
      ['音乐', () => page.evaluate(() => (window.location.hash = '#/music'))],
      ['本地和下载', () => page.evaluate(() => (window.location.hash = '#/storage'))],
      ['Quillora', () => driver.click('button', '关于')],
    ] as const) {
      // From the home page, scrolled down as far as it goes.
      await page.evaluate(() => (window.location.hash = '#/'));
      await page.getByTestId('song-row').first().waitFor();
      await page.evaluate(() => {
        const area = document.querySelector('.app-content')!;
        area.scrollTop = area.scrollHeight;
      });
      expect((await contentTop(page)).scrollTop).toBeGreaterThan(200);
      await open();
      await page.locator('.app-content h3').filter({ hasText: heading }).first().waitFor();
      expect(await contentTop(page), heading).toEqual({ scrollTop: 0, headingShown: true });
    }
  });

  it.each([
    ['light', 'zh-CN'],
    ['dark', 'en-US'],
  ] as const)(
    'in the smallest window (%s, %s): the whole search hint, the hall in 3, 8 and 6 columns, the header padded',
    async (scheme, language) => {
      const { page, driver } = await start(
        { viewport: { width: 900, height: 600 }, colorScheme: scheme, locale: language },
        true,
      );
      const header = await page.evaluate(() => {
        const box = document.querySelector<HTMLInputElement>('.header-search input')!;
        const style = getComputedStyle(box);
        const context = document.createElement('canvas').getContext('2d')!;
        context.font = style.font;
        const room = box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        const bar = document.querySelector('.app-header')!;
        const controls = document.querySelector('.window-controls')!.getBoundingClientRect();
        return {
          hintFits: context.measureText(box.placeholder).width <= room,
          padding: getComputedStyle(bar).paddingRight,
          controlsEnd: Math.round(bar.getBoundingClientRect().right - controls.right),
          overflows: bar.scrollWidth > bar.clientWidth,
        };
      });
      expect(header).toEqual({ hintFits: true, padding: '20px', controlsEnd: 20, overflows: false });
      await page.screenshot({ path: resolve(outDir, `header-${scheme}-${language}-900x600.png`) });

      await driver.click('link', '乐馆');
      const columns = async (testId: string) => {
        const grid = page.locator('.card-grid').filter({ has: page.getByTestId(testId) });
        await grid.first().waitFor();
        return grid.first().evaluate((g) => getComputedStyle(g).gridTemplateColumns.split(' ').length);
      };
      expect(await columns('rank-card')).toBe(3);
      await page.screenshot({ path: resolve(outDir, `hall-ranks-${scheme}-${language}-900x600.png`) });
      await driver.click('tab', '歌手');
      expect(await columns('artist')).toBe(8);
      // The avatars shrink with their columns instead of covering the next one.
      const [first, second] = await page
        .getByTestId('artist')
        .evaluateAll((cards) =>
          cards
            .slice(0, 2)
            .map((c) => c.querySelector('img')!.getBoundingClientRect().right - c.getBoundingClientRect().right),
        );
      expect(Math.max(first, second)).toBeLessThanOrEqual(0.5);
      await page.screenshot({ path: resolve(outDir, `hall-artists-${scheme}-${language}-900x600.png`) });
      await driver.click('tab', '歌曲分类');
      expect(await columns('playlist-card')).toBe(6);
      await page.screenshot({ path: resolve(outDir, `hall-playlists-${scheme}-${language}-900x600.png`) });

      // The user's own playlist, then the same page signed out: adding and importing ask for the sign-in.
      await page.getByTestId('sidebar-playlist').first().click();
      await page.getByText('歌单暂无歌曲').waitFor();
      await page.screenshot({ path: resolve(outDir, `playlist-own-${scheme}-${language}-900x600.png`) });
      const playlist = await page.evaluate(() => window.location.hash);
      await callOnPage(page, 'logout_music_account');
      await page.reload();
      await page.getByTestId('sidebar-account').getByText('未登录').waitFor();
      // The layout shows before the page's scripts: the route changes once they have taken it over.
      await bridgeReady(page);
      await page.evaluate((route) => (window.location.hash = route), playlist);
      await page.getByTestId('playlist-login').waitFor();
      await page.locator('button').filter({ hasText: '添加音乐' }).click();
      await page.getByText('请先登录后添加音乐').waitFor();
      await page.screenshot({ path: resolve(outDir, `playlist-signed-out-${scheme}-${language}-900x600.png`) });
    },
  );

  it('shows the version tooltip only while its popover is closed', async () => {
    const { page } = await start();
    const badge = page.locator('.version-badge');
    const tip = page.locator('.ant-tooltip:not(.ant-tooltip-hidden)').filter({ hasText: '版本信息' });
    await badge.hover();
    await tip.waitFor();
    await badge.click();
    await page.getByText('点击检查更新').or(page.getByText('当前已是最新版本')).first().waitFor();
    // The pointer stays on the badge: the popover alone shows.
    await tip.waitFor({ state: 'hidden' });
    await page.screenshot({ path: resolve(outDir, 'version-popover-1330x830.png') });
    await page.mouse.move(600, 500);
    await badge.hover();
    expect(await tip.count()).toBe(0);
  });

  it('keeps the e-mail code button in the accent colour under the pointer', async () => {
    for (const scheme of ['light', 'dark'] as const) {
      const session = await start({ colorScheme: scheme });
      const { page, driver } = session;
      await driver.click('button', '账号');
      await driver.click('tab', '注册');
      const button = page.getByRole('button', { name: '获取验证码' });
      await button.hover();
      const look = () =>
        button.evaluate((b) => ({ color: getComputedStyle(b).color, background: getComputedStyle(b).backgroundColor }));
      await expect.poll(look).toEqual({ color: 'rgb(80, 144, 240)', background: 'rgba(80, 144, 240, 0.1)' });
      await page.screenshot({ path: resolve(outDir, `code-button-hover-${scheme}.png`) });
      await session.close();
    }
  });

  it('gives each id once and a place in the Tab order to every control, on every page and dialog', async () => {
    const { page, driver } = await start({}, true);
    await expect.poll(() => page.getByTestId('sidebar-playlist').count()).toBeGreaterThan(0);
    const faults: string[] = [];
    // What the page loads is in it: no spinner left in the content area.
    const loaded = () => page.locator('.app-content .ant-spin-spinning').first().waitFor({ state: 'detached' });
    const look = async (where: string) => faults.push(...(await keyboardFaults(page)).map((f) => `${where}: ${f}`));

    // From the top of the page, Tab alone reaches every entry of the sidebar, the account and a
    // playlist, and Enter opens what it reached.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    const reached = new Set<string>();
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press('Tab');
      reached.add(
        await page.evaluate(() => {
          const e = document.activeElement as HTMLElement;
          return e.dataset.testid === 'sidebar-account' ? 'account' : (e.textContent ?? '').trim();
        }),
      );
    }
    for (const entry of ['account', '推荐', '乐馆', '我喜欢', '最近播放', '本地和下载'])
      expect(reached).toContain(entry);
    await page.getByRole('link', { name: '乐馆' }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('排行榜 · 歌手 · 分类歌单').waitFor();
    await page.getByTestId('sidebar-playlist').first().focus();
    await page.keyboard.press('Enter');
    await page.getByTestId('playlist-page').waitFor();

    for (const [route, ready] of [
      ['#/', 'song-row'],
      ['#/music-hall', 'rank-card'],
      ['#/public-playlists', 'playlist-card'],
      ['#/search?q=林', 'online-result'],
      ['#/favorites', 'favorites-page'],
      ['#/history', 'history-page'],
      ['#/storage', 'storage-page'],
      ['#/music', 'workbench-folders'],
      ['#/settings', 'settings-page'],
      ['#/about', 'about-page'],
    ] as const) {
      await page.evaluate((r) => (window.location.hash = r), route);
      await page.getByTestId(ready).first().waitFor();
      await loaded();
      await look(route);
    }
    await page.getByTestId('sidebar-playlist').first().click();
    await page.getByTestId('playlist-page').waitFor();
    await look('playlist');
    for (const [open, dialog] of [
      ['编辑歌单信息', '编辑歌单信息'],
      ['添加音乐', '添加音乐到歌单'],
      ['导入歌曲', '导入歌曲到歌单'],
    ] as const) {
      // The edit button is an icon with its label; the others carry their text.
      if (open === '编辑歌单信息') await driver.click('button', open);
      else await driver.clickText(open);
      const shown = page.locator('.ant-modal').filter({ hasText: dialog }).last();
      await shown.waitFor();
      await loaded();
      await look(`dialog ${dialog}`);
      if (open === '导入歌曲') {
        await shown.getByRole('tab', { name: '文件导入' }).click();
        await look('dialog 导入歌曲, 文件导入');
      }
      await page.keyboard.press('Escape');
      await shown.waitFor({ state: 'hidden' });
    }
    await page.evaluate(() => (window.location.hash = '#/music-hall'));
    await page.getByTestId('rank-card').first().focus();
    await page.keyboard.press('Enter');
    await page.locator('.ant-modal .rank-play-btn').first().waitFor();
    await look('rank dialog');
    await page.keyboard.press('Escape');
    for (const tab of ['歌手', '歌曲分类']) {
      await page.evaluate(() => (window.location.hash = '#/music-hall'));
      await driver.click('tab', tab);
      await page
        .getByTestId(tab === '歌手' ? 'artist' : 'playlist-card')
        .first()
        .waitFor();
      await loaded();
      await look(`music hall, ${tab}`);
    }

    // The sign-in and registration dialog, signed out: both forms are in the page at once.
    await callOnPage(page, 'logout_music_account');
    await page.reload();
    await page.getByTestId('sidebar-account').getByText('未登录').waitFor();
    await driver.click('button', '账号');
    await driver.waitForText('欢迎回来');
    await look('sign-in');
    // Each field's label names its own field.
    for (const [label, count] of [
      ['邮箱', 2],
      ['密码', 1],
      ['设置密码', 1],
    ] as const)
      expect(await page.getByLabel(label, { exact: true }).count(), label).toBe(count);
    expect(
      await page
        .locator('.auth-dialog input')
        .evaluateAll((inputs) => inputs.map((i) => (i as HTMLInputElement).labels?.[0]?.textContent ?? '')),
    ).toEqual(['邮箱', '密码', '邮箱', '验证码', '设置密码', '确认密码']);
    await driver.click('tab', '注册');
    await look('registration');
    expect(faults).toEqual([]);
  });
});
