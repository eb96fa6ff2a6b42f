import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { standsStill } from './motion';
import { browserHostAvailable, screenshotDir, uiDir } from './browserHost';
import { DEMO_ACCOUNT, devServiceAvailable } from './devService';
import { bridgeReady, callOnPage } from './session';
import { useSessions } from './sessions';
import {
  acceptAgreement,
  loginThroughAuthDialog,
  refuseAgreementTwice,
  registerThroughAuthDialog,
} from './scenarios/shell';

const available = browserHostAvailable() && devServiceAvailable();
if (!available) console.warn('shell.e2e.ts skipped: the browser host or the development service is not built');

describe.skipIf(!available)('the page frame in Chromium against the browser host', () => {
  const sessions = useSessions();

  async function acceptedSession(root?: string) {
    const session = await sessions.open({ root });
    await acceptAgreement(session.driver);
    return session;
  }

  it('shows only the agreement on a first start, and skips it after acceptance and a reload', async () => {
    const root = mkdtempSync(join(tmpdir(), 'quillora-agreement-'));
    try {
      const session = await sessions.open({ root });
      const { page, driver } = session;
      await driver.waitForText('用户协议与法律声明');
      expect(await page.getByTestId('app-layout').count()).toBe(0);
      await acceptAgreement(driver);
      const file = join(root, 'data/com.brelwin.tauri/settings.json');
      if (!existsSync(file)) throw new Error(`no settings.json; page warnings: ${session.warnings.join(' | ')}`);
      const saved = JSON.parse(readFileSync(file, 'utf8'));
      expect(saved.agreementAccepted).toBe(true);
      expect(saved.agreementAcceptedAt).toMatch(/Z$/);

      await page.reload();
      await page.getByTestId('app-layout').waitFor();
      expect(await page.getByText('用户协议与法律声明').count()).toBe(0);
      await driver.waitForText('v0.2.2');
      expect(await page.getByRole('button', { name: '后退' }).isDisabled()).toBe(true);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });

  it('refuses the page to a browser that did not open the printed address, and its secret a second time', async () => {
    const session = await sessions.open();
    const { browser, host } = session;
    await session.driver.waitForText('用户协议与法律声明');
    const stranger = await browser.newContext();
    try {
      const other = await stranger.newPage();
      const response = await other.goto(host.origin);
      expect(response?.status()).toBe(403);
      expect(await other.content()).not.toContain('__QUILLORA__');
      // The secret has been spent by the first page.
      expect((await other.goto(host.url))?.status()).toBe(403);
    } finally {
      await stranger.close();
    }
  });

  it('ends the program with code 0 on the second refusal only', async () => {
    const session = await sessions.open();
    const exits: unknown[] = [];
    void session.host.exited.then((e) => exits.push(e));
    await refuseAgreementTwice(session.driver, async () => {
      // Answered after the click, so the host has taken whatever the click asked of it.
      await callOnPage(session.page, 'get_music_account_state');
      expect(exits).toEqual([]);
    });
    const ended = await Promise.race([
      session.host.exited,
      new Promise<string>((done) => setTimeout(() => done('still running after 30 s'), 30_000)),
    ]);
    expect(ended, session.host.stderr()).toEqual({ code: 0, signal: null });
    // The page lost its host: requests that were under way may fail now.
    session.problems.length = 0;
  });

  it('refuses a wrong password and signs in with the right one', async () => {
    const { driver, page } = await acceptedSession();
    await loginThroughAuthDialog(driver, DEMO_ACCOUNT.email, 'wrong-password');
    await page.locator('.ant-message-error').waitFor();
    await driver.waitForText('欢迎回来');
    await driver.fill('请输入密码', DEMO_ACCOUNT.password);
    // By its text: for a moment after a refusal its accessible name still carries the fading
    // spinner's label.
    await driver.clickText('登 录');
    await driver.waitForText('登录成功');
    await driver.waitForNoText('欢迎回来');
    await page.getByTestId('sidebar-account').getByText('已登录').waitFor();
  });

  it('registers with the code the service hands out and is signed in', async () => {
    const { driver, page } = await acceptedSession();
    const email = `new${Date.now()}@quillora.test`;
    await registerThroughAuthDialog(driver, email, 'secret123', async () => {
      for (let i = 0; i < 200; i++) {
        const code = (await sessions.service().emailCodes())[email];
        if (code) return code;
        await page.waitForTimeout(100);
      }
      throw new Error('no e-mail code');
    });
    await page.getByTestId('sidebar-account').getByText('已登录').waitFor();
  });

  it('creates, renames and deletes an own playlist from the sidebar', async () => {
    const { driver, page } = await acceptedSession();
    await driver.waitForText('登录后查看歌单');
    await loginThroughAuthDialog(driver, DEMO_ACCOUNT.email, DEMO_ACCOUNT.password);
    await page.getByTestId('sidebar-account').getByText('已登录').waitFor();
    const rows = page.getByTestId('sidebar-playlist');
    const before = await rows.count();

    await driver.click('button', '新建歌单');
    await driver.waitForText('已创建歌单');
    await expect.poll(() => rows.count()).toBe(before + 1);
    const created = rows.filter({ hasText: '新建歌单' }).last();

    await created.hover();
    await created.getByRole('button', { name: '更多' }).click();
    await page.getByRole('menuitem', { name: '重命名' }).click();
    await driver.fill('歌单名称', '   ');
    await driver.click('button', '确定');
    await driver.waitForText('歌单名不能为空');
    await driver.fill('歌单名称', '  夜跑 <b>歌单</b>  ');
    await page.keyboard.press('Enter');
    await driver.waitForText('已重命名');
    const renamed = rows.filter({ hasText: '夜跑 <b>歌单</b>' });
    await renamed.waitFor();

    await renamed.hover();
    await renamed.getByRole('button', { name: '更多' }).click();
    await page.getByRole('menuitem', { name: '删除歌单' }).click();
    await driver.waitForText('确定删除「夜跑 <b>歌单</b>」吗？删除后不可恢复。');
    await driver.click('button', '删除');
    await driver.waitForText('已删除');
    await expect.poll(() => rows.count()).toBe(before);
  });

  it('draws covers the service gives relative to itself from the service, and the bundled picture for a broken one', async () => {
    const { driver, page } = await acceptedSession();
    await loginThroughAuthDialog(driver, DEMO_ACCOUNT.email, DEMO_ACCOUNT.password);
    await page.getByTestId('sidebar-account').getByText('已登录').waitFor();
    const logo = resolve(uiDir, 'public/StoreLogo.png');
    const uploaded = await page.evaluate(async (file) => {
      const bridge = (window as unknown as { quilloraBridge: { invoke(c: string, a: object): Promise<unknown> } })
        .quilloraBridge;
      const cover = String(await bridge.invoke('upload_playlist_cover', { filePath: file }));
      for (const [name, coverUrl] of [
        ['有封面', cover],
        ['坏封面', '/resource/image/999'],
      ]) {
        await bridge.invoke('add_playlist', { name });
        const lists = (await bridge.invoke('list_music_playlists', {})) as { id: string; name: string }[];
        const id = lists.find((p) => p.name === name)!.id;
        await bridge.invoke('update_playlist', { id: String(id), name, coverUrl });
      }
      return cover;
    }, logo);
    expect(uploaded).toMatch(/^\/resource\/image\/\d+$/);
    await driver.click('button', '新建歌单');
    const good = page.getByTestId('sidebar-playlist').filter({ hasText: '有封面' }).locator('img');
    await expect.poll(() => good.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(120);
    expect(await good.getAttribute('src')).toBe(sessions.service().base + uploaded);
    const broken = page.getByTestId('sidebar-playlist').filter({ hasText: '坏封面' }).locator('img');
    await expect.poll(() => broken.getAttribute('data-cover')).toBe('fallback');
  });

  it('cycles the theme and switches the workbench texts to English', async () => {
    const { driver, page } = await acceptedSession();
    await expect.poll(() => driver.rootAttribute('data-theme')).toBe('light');
    // "system" follows the system's choice as it changes.
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect.poll(() => driver.rootAttribute('data-theme')).toBe('dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await expect.poll(() => driver.rootAttribute('data-theme')).toBe('light');
    // From "system" (light here): dark, light, then system again.
    for (const [label, next] of [
      ['跟随系统', 'dark'],
      ['暗色主题', 'light'],
      ['亮色主题', 'light'],
    ] as const) {
      await driver.click('button', label);
      await expect.poll(() => driver.rootAttribute('data-theme')).toBe(next);
    }
    await page.getByRole('button', { name: '跟随系统' }).waitFor();
    // A fixed choice does not follow the system.
    await driver.click('button', '跟随系统');
    await expect.poll(() => driver.rootAttribute('data-theme')).toBe('dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForTimeout(200);
    expect(await driver.rootAttribute('data-theme')).toBe('dark');

    await page.evaluate(() => (window.location.hash = '#/music'));
    await driver.waitForText('本地曲库');
    await page.evaluate(() => window.localStorage.setItem('app-language', 'en-US'));
    await page.reload();
    await page.getByTestId('app-layout').waitFor();
    // The layout shows before the page's scripts, whose start opens the home page.
    await bridgeReady(page);
    await page.evaluate(() => (window.location.hash = '#/music'));
    await driver.waitForText('Local Library');
    await driver.waitForText('推荐');
  });

  it('keeps the registration dialog inside the smallest window, scrolling in itself', async () => {
    const session = await sessions.open({ viewport: { width: 900, height: 600 }, colorScheme: 'dark' });
    const { driver, page } = session;
    await acceptAgreement(driver);
    await driver.click('button', '账号');
    await driver.click('tab', '注册');
    await driver.waitForText('创建账号');
    const container = page.locator('.auth-dialog .ant-modal-container');
    await standsStill(container);
    const box = (await container.boundingBox())!;
    expect(box.y).toBeGreaterThanOrEqual(0);
    expect(box.y + box.height).toBeLessThanOrEqual(600);
    const back = page.getByText('去登录', { exact: true });
    await back.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(screenshotDir, 'register-dark-900.png') });
    await back.click();
    await driver.waitForText('欢迎回来');
  });

  it('drives the window through its controls and the drag strip', async () => {
    const session = await acceptedSession();
    const { driver, page, windowState } = session;
    await driver.click('button', '最大化');
    await expect.poll(async () => (await windowState()).maximized).toBe(true);
    await page.getByRole('button', { name: '还原' }).waitFor();
    await page.getByTestId('drag-strip').dblclick();
    await expect.poll(async () => (await windowState()).maximized).toBe(false);
    await page.getByRole('button', { name: '最大化' }).waitFor();
    await page.getByTestId('drag-strip').click({ button: 'right' });
    expect((await windowState()).maximized).toBe(false);

    await driver.click('button', '最小化');
    await expect.poll(async () => (await windowState()).minimized).toBe(true);
    await driver.click('button', '关闭');
    await expect.poll(async () => (await windowState()).visible).toBe(false);
    expect(session.host.process.exitCode).toBeNull();
  });
});
