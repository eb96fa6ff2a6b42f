import { expect, it } from 'vitest';
import { describeDesktop, useDesktop } from '../e2e/desktop/suite';
import { measureFirstFrames, report } from './firstFrame';

const runs = Number(process.env.RUNS ?? 15);
/** QUILLORA_BENCH_SESSION_BUS=0 measures without a session bus (the desktop test suites run with one). */
const withBus = process.env.QUILLORA_BENCH_SESSION_BUS !== '0';

/**
 * The click on a local song to its first audio frame, in the desktop program's window
 * (build/quillora-test under Xvfb, driven through WebKitWebDriver): the same measure as in
 * Chromium, so the two figures compare. The program runs with a session bus of its own, as in a
 * desktop session.
 */
describeDesktop('first frame of a local song in the desktop window', () => {
  const run = useDesktop({ sessionBus: withBus });
  it('starts a local file soon after the click', async () => {
    const result = await measureFirstFrames(run.driver(), runs);
    console.log(report(`WebKitGTK, desktop program, ${withBus ? 'private session bus' : 'no session bus'}`, result));
    expect(result.plays).toHaveLength(runs);
  });
});
