import { describe } from 'vitest';
import { bridgeScenarios } from '../scenarios/bridge';
import { driverScenarios } from '../scenarios/driver';
import { serviceScenarios } from '../scenarios/service';
import { describeDesktop, useDesktop } from './suite';

describeDesktop('the page in the desktop window', () => {
  const run = useDesktop();
  bridgeScenarios(() => run.driver);
  describe('the driver', () => driverScenarios(() => run.driver));
  describe('the online service', () => serviceScenarios(() => run.driver, () => run.app.serviceUrl));
});
