import { describe } from 'vitest';
import { bridgeScenarios } from '../scenarios/bridge';
import { driverScenarios } from '../scenarios/driver';
import { describeDesktop, useDesktop } from './suite';

describeDesktop('bridge in the desktop window', () => {
  const run = useDesktop();
  bridgeScenarios(() => run.driver);
  describe('the driver', () => driverScenarios(() => run.driver));
});
