import type { Page } from 'playwright-core';

/**
 * What a scenario may do with the page, small enough to be implemented over
 * Playwright here and over WebDriver for the desktop window.
 */
export interface Driver {
  /** Clicks the element of `role` whose accessible name is `name` (exact). */
  click(role: 'button' | 'tab' | 'checkbox' | 'menuitem' | 'link', name: string): Promise<void>;
  /** Clicks the first element showing exactly `text`. */
  clickText(text: string): Promise<void>;
  /** Types into the text box labelled or with the placeholder `label`, replacing its text. */
  fill(label: string, text: string): Promise<void>;
  press(key: string): Promise<void>;
  /** Waits until `text` shows somewhere on the page. */
  waitForText(text: string): Promise<void>;
  /** Waits until no element shows `text`. */
  waitForNoText(text: string): Promise<void>;
  /** Whether the button of that name is enabled. */
  isEnabled(name: string): Promise<boolean>;
  /** An attribute of the document element. */
  rootAttribute(name: string): Promise<string | null>;
  screenshot(path: string): Promise<void>;
}

export function playwrightDriver(page: Page): Driver {
  // Generous: other test runs may share the machine.
  const timeout = 20_000;
  return {
    click: (role, name) => page.getByRole(role, { name, exact: true }).filter({ visible: true }).first().click({ timeout }),
    clickText: (text) => page.getByText(text, { exact: true }).filter({ visible: true }).first().click({ timeout }),
    async fill(label, text) {
      const byLabel = page.getByLabel(label, { exact: true }).filter({ visible: true });
      const box = (await byLabel.count()) > 0 ? byLabel : page.getByPlaceholder(label, { exact: true }).filter({ visible: true });
      await box.first().fill(text, { timeout });
    },
    press: (key) => page.keyboard.press(key),
    waitForText: (text) => page.getByText(text, { exact: false }).filter({ visible: true }).first().waitFor({ state: 'visible', timeout }),
    waitForNoText: (text) => page.getByText(text, { exact: false }).first().waitFor({ state: 'hidden', timeout }),
    isEnabled: (name) => page.getByRole('button', { name, exact: true }).filter({ visible: true }).first().isEnabled(),
    rootAttribute: (name) => page.evaluate((n) => document.documentElement.getAttribute(n), name),
    screenshot: async (path) => {
      await page.screenshot({ path });
    },
  };
}
