import { mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import type { PageDriver, Target } from './driver';
import { uiDir } from './browserHost';

export const screenshotDir = resolve(uiDir, '../build/screenshots');

/** Playwright's own locators for each kind of target. */
function locate(page: Page, target: Target): Locator {
  if ('role' in target)
    return page.getByRole(target.role as Parameters<Page['getByRole']>[0], target.name === undefined ? {} : { name: target.name });
  if ('label' in target) return page.getByLabel(target.label);
  if ('text' in target) return page.getByText(target.text);
  return page.getByTestId(target.testId);
}

/** Drives a Chromium page that shows the browser host at `origin` (the address the host printed). */
export function playwrightDriver(page: Page, origin: string): PageDriver {
  return {
    engine: 'chromium',
    host: 'browser',
    async open(path) {
      // The printed address may carry a one-time secret in its query: the main page is opened
      // at exactly that address, other pages beside it.
      await page.goto(path === '' ? origin : new URL(path, origin).href);
    },
    url: async () => page.url(),
    title: () => page.title(),
    waitFor: (target, timeoutMs = 10_000) => locate(page, target).first().waitFor({ state: 'visible', timeout: timeoutMs }),
    click: (target) => locate(page, target).first().click(),
    async type(target, text) {
      const field = locate(page, target).first();
      await field.fill('');
      await field.pressSequentially(text);
    },
    text: async (target) => (await locate(page, target).first().innerText()).trim(),
    attribute: (target, name) => locate(page, target).first().getAttribute(name),
    // Playwright sends the function as source text and the argument as JSON, as the interface asks.
    evaluate: <R, A>(fn: (arg: A) => R | Promise<R>, arg?: A) =>
      page.evaluate(fn as unknown as (arg: unknown) => Promise<R>, arg as unknown),
    async screenshot(name) {
      const path = resolve(screenshotDir, `${name}.png`);
      mkdirSync(dirname(path), { recursive: true });
      await page.screenshot({ path });
      return path;
    },
  };
}
