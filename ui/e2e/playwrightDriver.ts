import type { Locator, Page } from 'playwright-core';
import type { Driver, Target } from './driver';
import { standsStill } from './motion';

export { screenshotDir } from './browserHost';

/** Playwright's own locators for each kind of target, exact as the interface asks. */
function locate(page: Page, target: Target): Locator {
  const base: Page | Locator = target.within ? locate(page, target.within).filter({ visible: true }).first() : page;
  if ('role' in target)
    return base.getByRole(
      target.role as Parameters<Page['getByRole']>[0],
      target.name === undefined ? {} : { name: target.name, exact: true },
    );
  if ('label' in target) return base.getByLabel(target.label, { exact: true });
  if ('text' in target) return base.getByText(target.text, { exact: true });
  return base.getByTestId(target.testId);
}

/** Drives a Chromium page that shows the browser host, whose printed address is `startUrl`. */
export function playwrightDriver(page: Page, startUrl: string): Driver {
  // Generous: other test runs may share the machine.
  const timeout = 20_000;
  const visible = (target: Target) => locate(page, target).filter({ visible: true }).first();
  // Clicked once nothing moves it. Playwright waits for a box that keeps still over two frames,
  // which a dialog about to zoom in also has while its motion waits to start on a busy machine:
  // the click then lands where the target will not be once the motion runs.
  const clickStill = async (target: Locator, options: { delay?: number } = {}) => {
    await target.waitFor({ state: 'visible', timeout });
    await standsStill(target, timeout);
    await target.click({ timeout, ...options });
  };
  return {
    engine: 'chromium',
    host: 'browser',
    click: (role, name) => clickStill(page.getByRole(role, { name, exact: true }).filter({ visible: true }).first()),
    clickText: (text) => clickStill(page.getByText(text, { exact: true }).filter({ visible: true }).first()),
    clickOn: (target, options) => clickStill(visible(target), { delay: options?.holdMs }),
    async fill(label, text) {
      const byLabel = page.getByLabel(label, { exact: true }).filter({ visible: true });
      const box =
        (await byLabel.count()) > 0 ? byLabel : page.getByPlaceholder(label, { exact: true }).filter({ visible: true });
      await box.first().fill(text, { timeout });
    },
    press: (key) => page.keyboard.press(key),
    waitForText: (text) =>
      page.getByText(text, { exact: false }).filter({ visible: true }).first().waitFor({ state: 'visible', timeout }),
    waitForNoText: (text) => page.getByText(text, { exact: false }).first().waitFor({ state: 'hidden', timeout }),
    isEnabled: (name) => page.getByRole('button', { name, exact: true }).filter({ visible: true }).first().isEnabled(),
    rootAttribute: (name) => page.evaluate((n) => document.documentElement.getAttribute(n), name),
    screenshot: async (path) => {
      await page.screenshot({ path });
    },

    async open(path) {
      // The printed address may carry a one-time secret: the main page is opened at exactly
      // that address, other pages beside it.
      await page.goto(path === '' ? startUrl : new URL(path, startUrl).href);
    },
    title: () => page.title(),
    waitFor: (target, timeoutMs = timeout) => visible(target).waitFor({ state: 'visible', timeout: timeoutMs }),
    hover: (target) => visible(target).hover({ timeout }),
    text: async (target) => (await visible(target).innerText({ timeout })).trim(),
    attribute: (target, name) => visible(target).getAttribute(name, { timeout }),
    // Playwright sends the function as source text and the argument as JSON, as the interface asks.
    evaluate: <R, A>(fn: (arg: A) => R | Promise<R>, arg?: A) =>
      page.evaluate(fn as unknown as (arg: unknown) => Promise<R>, arg as unknown),
  };
}
