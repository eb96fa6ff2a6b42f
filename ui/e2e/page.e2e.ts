import { describe } from 'vitest';
import { browserHostAvailable, browserHostPath } from './browserHost';
import { useBrowserHost } from './browserRun';
import { devServiceAvailable, devServicePath } from './devService';
import { bridgeScenarios } from './scenarios/bridge';
import { driverScenarios } from './scenarios/driver';
import { frameScenarios } from './scenarios/frame';
import { localScenarios } from './scenarios/local';
import { onlineSongScenarios } from './scenarios/onlineSongs';
import { playerScenarios } from './scenarios/player';
import { serviceScenarios } from './scenarios/service';
import { sidebarScenarios } from './scenarios/sidebar';

const missing = !browserHostAvailable()
  ? `no browser host executable at ${browserHostPath} (build it or set QUILLORA_BROWSER_HOST)`
  : !devServiceAvailable()
    ? `no development service at ${devServicePath}`
    : null;
if (missing) console.warn(`page.e2e.ts skipped: ${missing}`);

describe.skipIf(missing !== null)(`the page against the browser host${missing ? ` (skipped: ${missing})` : ''}`, () => {
  const run = useBrowserHost();
  // The frame first: on a fresh profile the page shows nothing but the agreement.
  describe('the frame', () => frameScenarios(() => run));
  describe('the sidebar and the theme', () => sidebarScenarios(() => run));
  describe('the bridge', () => bridgeScenarios(() => run.driver()));
  describe('the online service', () =>
    serviceScenarios(
      () => run.driver(),
      () => run.service(),
    ));
  describe('the driver', () => driverScenarios(() => run.driver()));
  describe('the storage and settings pages', () => localScenarios(() => run));
  describe('the player', () => playerScenarios(() => run));
  describe('online songs in the player', () => onlineSongScenarios(() => run));
});
