import { describe } from 'vitest';
import { browserHostAvailable, browserHostPath } from './browserHost';
import { useBrowserHost } from './browserRun';
import { devServiceAvailable } from './devService';
import { restartScenarios } from './scenarios/frame';

const available = browserHostAvailable() && devServiceAvailable();
if (!available) console.warn(`restart.e2e.ts skipped: no browser host at ${browserHostPath} or no development service`);

describe.skipIf(!available)('restarting the browser host on the same per-user folders', () => {
  const run = useBrowserHost();
  restartScenarios(() => run);
});
