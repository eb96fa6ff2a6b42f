import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { browserHostAvailable } from './browserHost';
import { devServiceAvailable } from './devService';
import { useSessions } from './sessions';
import { acceptAgreement } from './scenarios/shell';

const available = browserHostAvailable() && devServiceAvailable();
if (!available) console.warn('firstScreen.e2e.ts skipped: the browser host or the development service is not built');

/** The kit's container colour of each scheme, which the sidebar is drawn on. */
const CONTAINER = { light: 'rgb(255, 255, 255)', dark: 'rgb(30, 30, 32)' };

// The parts of the first screen that no answer changes for a signed-out user with no queue.
const steadyParts = (page: Page) =>
  Promise.all([
    page.screenshot({ clip: { x: 0, y: 0, width: 220, height: 600 } }),
    page.getByTestId('player-bar-slot').screenshot(),
  ]);

describe.skipIf(!available)("the first screen drawn before the page's scripts, in Chromium", () => {
  const sessions = useSessions();

  it.each([
    ['light', 'zh-CN'],
    ['dark', 'zh-CN'],
    ['light', 'en-US'],
    ['dark', 'en-US'],
  ] as const)('%s, %s: drawn without the scripts, and taken over by them as it is', async (scheme, language) => {
    const session = await sessions.open({ colorScheme: scheme, locale: language });
    const { page, driver } = session;
    await page.evaluate((tag) => window.localStorage.setItem('app-language', tag), language);
    // A first start draws the agreement from the scripts: nothing of the layout stands behind it.
    await driver.waitForText('用户协议与法律声明');
    expect(await page.getByTestId('app-layout').count()).toBe(0);
    await acceptAgreement(driver);

    // Without its scripts the page shows the layout, in the system's scheme.
    await page.route('**/assets/*.js', (route) => route.abort());
    await page.reload();
    await page.getByTestId('app-layout').waitFor();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(scheme);
    expect(await page.locator('.app-sidebar').evaluate((e) => getComputedStyle(e).backgroundColor)).toBe(
      CONTAINER[scheme],
    );
    await page.getByPlaceholder('搜索音乐、歌手、专辑').waitFor();
    // Nothing in it answers (or takes typed text) before the scripts do.
    expect(await page.locator('#root[inert]').count()).toBe(1);
    const [sidebarBefore, playerBefore] = await steadyParts(page);
    await page.unroute('**/assets/*.js');

    // With them, the page takes over the same elements: nothing is drawn again. The layout's
    // first frame comes before the page's scripts start (they take the root's mark away).
    await page.addInitScript(() => {
      new MutationObserver((_records, observer) => {
        const layout = document.querySelector('[data-testid="app-layout"]');
        if (!layout) return;
        const seen = window as unknown as { firstLayout: Element; framedBeforeScripts: boolean };
        seen.firstLayout = layout;
        requestAnimationFrame(() => {
          seen.framedBeforeScripts = document.getElementById('root')!.hasAttribute('data-first-screen');
        });
        observer.disconnect();
      }).observe(document, { childList: true, subtree: true });
    });
    await page.reload();
    // The first screen's styles go once the kit has put its own in, after the takeover.
    await expect.poll(() => page.locator('style[data-first-screen-style]').count()).toBe(0);
    await driver.waitForText('v0.2.2');
    expect(await page.locator('#root[inert]').count()).toBe(0);
    expect(
      await page.evaluate(
        () =>
          document.querySelector('[data-testid="app-layout"]') ===
          (window as unknown as { firstLayout?: Element }).firstLayout,
      ),
    ).toBe(true);
    expect(
      await page.evaluate(() => (window as unknown as { framedBeforeScripts?: boolean }).framedBeforeScripts),
    ).toBe(true);
    expect(await page.locator('.app-sidebar').evaluate((e) => getComputedStyle(e).backgroundColor)).toBe(
      CONTAINER[scheme],
    );
    const [sidebarAfter, playerAfter] = await steadyParts(page);
    expect(sidebarAfter.equals(sidebarBefore)).toBe(true);
    expect(playerAfter.equals(playerBefore)).toBe(true);

    // It answers: the theme toggle steps on from "system".
    await page.locator('[data-theme-choice="system"]').click();
    await page.locator('[data-theme-choice="dark"]').waitFor();
  });
});
