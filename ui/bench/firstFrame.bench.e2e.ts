import { describe, expect, it } from 'vitest';
import { browserHostAvailable } from '../e2e/browserHost';
import { devServiceAvailable, startDevService } from '../e2e/devService';
import { openSession } from '../e2e/session';
import { measureFirstFrames, report } from './firstFrame';

const runs = Number(process.env.RUNS ?? 15);

/** The click on a local song to its first audio frame, in Chromium against the browser host. */
describe.skipIf(!browserHostAvailable() || !devServiceAvailable())('first frame of a local song in Chromium', () => {
  it('starts a local file soon after the click', async () => {
    const dev = await startDevService();
    const session = await openSession(dev.base);
    try {
      const result = await measureFirstFrames(session.driver, runs);
      console.log(report('Chromium, browser host', result));
      expect(result.plays).toHaveLength(runs);
    } finally {
      await session.close();
      await dev.stop();
    }
  });
});
