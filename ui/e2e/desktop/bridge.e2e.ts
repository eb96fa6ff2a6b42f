import { bridgeScenarios } from '../scenarios/bridge';
import { describeDesktop, useDesktop } from './suite';

describeDesktop('bridge in the desktop window', () => {
  const run = useDesktop();
  bridgeScenarios(() => run.driver);
});
