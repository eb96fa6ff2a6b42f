import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { browserHostAvailable } from './browserHost';
import { DEMO_ACCOUNT, devServiceAvailable, startDevService, type DevService } from './devService';
import { openSession } from './session';
import { acceptAgreement, loginThroughAuthDialog } from './scenarios/shell';

const available = browserHostAvailable() && devServiceAvailable();

/** The kit's class names that the rules of a stylesheet name. */
function styledClasses(css: string): Set<string> {
  return new Set([...css.matchAll(/\.(ant-[\w-]+)/g)].map((match) => match[1]));
}

/**
 * The page's stylesheet of the kit holds only the components it uses (made at build time from
 * what its modules import). Through the screens, dialogs and overlays, every class of the kit on
 * the page that the kit's full stylesheet has rules for must have rules in the page's sheet too.
 */
describe.skipIf(!available)("the kit's stylesheet of the page", () => {
  let service: DevService;
  beforeAll(async () => {
    service = await startDevService();
  });
  afterAll(async () => {
    await service?.stop();
  });

  it('styles every class of the kit that the page shows', async () => {
    const full = styledClasses(readFileSync(createRequire(import.meta.url).resolve('antd/dist/antd.css'), 'utf8'));
    const session = await openSession(service.base);
    const { page, driver } = session;
    const shown = new Map<string, string>();
    const note = async (where: string) => {
      const classes = await page.evaluate(() =>
        [...document.querySelectorAll('*')].flatMap((element) => [...element.classList]),
      );
      for (const name of classes) if (name.startsWith('ant-') && !shown.has(name)) shown.set(name, where);
    };
    const open = async (route: string, testId: string) => {
      await page.evaluate((hash) => (window.location.hash = hash), route);
      await page.getByTestId(testId).first().waitFor();
      await note(route);
    };
    try {
      await driver.waitForText('用户协议与法律声明');
      await note('agreement');
      await acceptAgreement(driver);
      await note('layout');
      await page.getByRole('button', { name: '账号' }).hover();
      await page.getByRole('tooltip').first().waitFor();
      await note('tooltip');

      await page.getByRole('button', { name: '账号' }).click();
      await driver.waitForText('欢迎回来');
      await note('sign-in dialog');
      await driver.click('tab', '注册');
      await driver.waitForText('创建账号');
      await note('registration dialog');
      // Closed on the registration tab: its heading goes with the dialog (the sign-in one had
      // gone with the tab already). The dialog's frame leaves the page after its closing motion,
      // and until then it takes the pointer over the whole page.
      await page.keyboard.press('Escape');
      await page.getByText('创建账号').waitFor({ state: 'hidden' });

      await loginThroughAuthDialog(driver, DEMO_ACCOUNT.email, DEMO_ACCOUNT.password);
      await page.locator('.ant-message-notice').first().waitFor();
      await note('message');
      await page.getByRole('button', { name: '账号' }).click();
      await driver.waitForText('账号信息');
      await note('account dialog');
      await page.keyboard.press('Escape');
      await page.getByText('账号信息').waitFor({ state: 'hidden' });

      await open('#/music', 'workbench-folders');
      await open('#/settings', 'settings-page');
      await open('#/storage', 'storage-page');
      await open('#/history', 'history-page');
      await open('#/favorites', 'favorites-page');
      await open('#/search', 'search-page');
      await open('#/about', 'about-page');
      await open('#/', 'home-page');

      const sheet = styledClasses(
        await page.evaluate(async () => {
          const link = document.querySelector<HTMLLinkElement>('link[rel="stylesheet"][href*="/assets/kit-"]');
          if (!link) throw new Error("the kit's stylesheet is not linked");
          return (await fetch(link.href)).text();
        }),
      );
      expect(shown.size).toBeGreaterThan(50);
      const unstyled = [...shown].filter(([name]) => full.has(name) && !sheet.has(name));
      expect(unstyled).toEqual([]);
      expect(session.problems).toEqual([]);
    } finally {
      await session.close();
    }
  });
});
