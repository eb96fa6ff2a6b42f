import { afterAll, beforeAll, describe } from 'vitest';
import type { Browser } from 'playwright-core';
import { browserHostAvailable, browserHostPath, startBrowserHost, type BrowserHost } from './browserHost';
import { launchChromium } from './chromium';
import type { PageDriver } from './driver';
import { playwrightDriver } from './playwrightDriver';
import { bridgeScenarios, waitForBridge } from './scenarios/bridge';
import { driverScenarios } from './scenarios/driver';
import { serviceScenarios } from './scenarios/service';
import { startDevService, type DevService } from './devService';

const available = browserHostAvailable();
const skipNote = `skipped: no browser host executable at ${browserHostPath} (build it or set QUILLORA_BROWSER_HOST)`;
if (!available) console.warn(`bridge.e2e.ts ${skipNote}`);

describe.skipIf(!available)(`the page against the browser host${available ? '' : ` (${skipNote})`}`, () => {
  let host: BrowserHost | undefined;
  let browser: Browser | undefined;
  let service: DevService | undefined;
  let driver: PageDriver;

  beforeAll(async () => {
    service = await startDevService();
    host = await startBrowserHost({ args: ['--test-hooks', '--service-base-url', service.url] });
    browser = await launchChromium();
    const page = await browser.newPage({ viewport: { width: 1330, height: 830 } });
    driver = playwrightDriver(page, host.url);
    await driver.open('');
    await waitForBridge(driver);
  });

  afterAll(async () => {
    await browser?.close();
    await host?.stop();
    await service?.stop();
  });

  bridgeScenarios(() => driver);
  describe('the driver', () => driverScenarios(() => driver));
  describe('the online service', () => serviceScenarios(() => driver, () => service!.url));
});
