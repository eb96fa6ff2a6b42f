import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { browserHostAvailable, screenshotDir } from './browserHost';
import { DEMO_ACCOUNT, devServiceAvailable, startDevService, type DevService } from './devService';
import { openSession } from './session';
import { acceptAgreement } from './scenarios/shell';

const available = browserHostAvailable() && devServiceAvailable();
const outDir = screenshotDir;

/**
 * Pictures of the main layout for people to look at: light and dark, Chinese
 * and English, at the first and at the smallest window size. The checks make
 * sure nothing of the frame overflows the window.
 */
describe.skipIf(!available)('screenshots of the main layout', () => {
  let service: DevService;
  beforeAll(async () => {
    service = await startDevService();
    mkdirSync(outDir, { recursive: true });
  });
  afterAll(async () => {
    await service?.stop();
  });

  const cases = [
    ['light', 'zh-CN', 1330, 830],
    ['dark', 'zh-CN', 1330, 830],
    ['light', 'en-US', 1330, 830],
    ['dark', 'en-US', 1330, 830],
    ['light', 'zh-CN', 900, 600],
    ['dark', 'en-US', 900, 600],
  ] as const;

  it.each(cases)('%s, %s, %ix%i', async (scheme, language, width, height) => {
    const session = await openSession(service.base, {
      viewport: { width, height },
      colorScheme: scheme,
      locale: language,
    });
    try {
      const { page, driver } = session;
      await page.evaluate((tag) => window.localStorage.setItem('app-language', tag), language);
      await driver.waitForText('用户协议与法律声明');
      await page.waitForTimeout(300);
      await page.screenshot({ path: resolve(outDir, `agreement-${scheme}-${width}x${height}.png`) });
      await acceptAgreement(driver);
      // Signed in and given two playlists through the commands (the dialogs have their own
      // tests); the reload shows the stored account.
      await page.evaluate(async (account) => {
        const bridge = (window as unknown as { quilloraBridge: { invoke(c: string, a: object): Promise<unknown> } })
          .quilloraBridge;
        await bridge.invoke('login_music_account', { input: account });
        for (const name of ['通勤路上', 'Late Night Jazz 深夜爵士，一个很长很长的歌单名字', '新建歌单'])
          await bridge.invoke('add_playlist', { name });
      }, DEMO_ACCOUNT);
      await page.reload();
      await page.getByTestId('sidebar-account').getByText('已登录').waitFor();
      await expect.poll(() => page.getByTestId('sidebar-playlist').count()).toBe(3);
      await page.evaluate(() => (window.location.hash = '#/music'));
      await page.getByTestId('workbench-folders').first().waitFor();
      await page
        .locator('.ant-message-notice')
        .first()
        .waitFor({ state: 'detached', timeout: 10_000 })
        .catch(() => {});
      await page.mouse.move(width - 5, height - 5);
      await page.waitForTimeout(300);
      await page.screenshot({ path: resolve(outDir, `layout-${scheme}-${language}-${width}x${height}.png`) });

      // Nothing of the frame may stick out of the window.
      const overflow = await page.evaluate(() => {
        const outside: string[] = [];
        for (const selector of ['.app-header', '.header-actions', '.window-controls', '.app-sidebar', '.app-content']) {
          const box = document.querySelector(selector)?.getBoundingClientRect();
          if (!box || box.right > window.innerWidth + 0.5 || box.bottom > window.innerHeight + 0.5)
            outside.push(selector);
        }
        const header = document.querySelector('.app-header')!;
        if (header.scrollWidth > header.clientWidth + 1) outside.push('header content');
        return outside;
      });
      expect(overflow).toEqual([]);

      await page.getByRole('button', { name: '账号' }).click();
      await page.getByText('账号信息').waitFor();
      await page.waitForTimeout(300);
      await page.screenshot({ path: resolve(outDir, `account-${scheme}-${width}x${height}.png`) });
      expect(session.problems).toEqual([]);
    } finally {
      await session.close();
      await service.reset();
    }
  });

  it('the sign-in and registration dialog', async () => {
    const session = await openSession(service.base, { colorScheme: 'dark' });
    try {
      await acceptAgreement(session.driver);
      await session.driver.click('button', '账号');
      await session.driver.waitForText('欢迎回来');
      await session.page.waitForTimeout(400);
      await session.page.screenshot({ path: resolve(outDir, 'auth-dark.png') });
      await session.driver.click('tab', '注册');
      await session.page.waitForTimeout(200);
      await session.page.screenshot({ path: resolve(outDir, 'register-dark.png') });
    } finally {
      await session.close();
    }
  });
});
