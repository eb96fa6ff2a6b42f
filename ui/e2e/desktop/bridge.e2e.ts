import { describe } from 'vitest';
import { bridgeScenarios } from '../scenarios/bridge';
import { driverScenarios } from '../scenarios/driver';
import { frameScenarios } from '../scenarios/frame';
import { localScenarios } from '../scenarios/local';
import { serviceScenarios } from '../scenarios/service';
import { sidebarScenarios } from '../scenarios/sidebar';
import { describeDesktop, useDesktop } from './suite';

describeDesktop('the page in the desktop window', () => {
  const run = useDesktop();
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
  // Last: switching the language restarts the program.
  describe('the storage and settings pages', () => localScenarios(() => run));
});
